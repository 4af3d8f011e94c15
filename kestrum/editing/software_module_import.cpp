#include "editing/software_module_import.h"

#include "driver/message_log.h"
#include "editing/import_steps.h"

namespace
{

// The source store as the import holds it.
struct SourceStore {
    IviHandle hCfg = 0;
    IviHandle hSmCol = 0;
    IviHandle hPapiCol = 0;
    IviHandle hSm = 0;
};

void openSource(Reporting &routine, SourceStore &source, const char *fn)
{
    reportedCall(routine, flaggedAndTraced, "IviConfig_Initialize(&hCfg)",
                 IviConfig_Initialize(&source.hCfg));
    reportedCall(routine, flaggedAndTraced, "IviConfig_Deserialize(hCfg, fn)",
                 IviConfig_Deserialize(source.hCfg, fn));
    reportedCall(routine, flaggedAndTraced,
                 "IviConfig_GetConfigStoreSoftwareModuleCollection(hCfg, &hSmCol)",
                 IviConfig_GetConfigStoreSoftwareModuleCollection(source.hCfg, &source.hSmCol));
    reportedCall(routine, flaggedAndTraced,
                 "IviConfig_GetConfigStorePublishedAPICollection(hCfg, &hPapiCol)",
                 IviConfig_GetConfigStorePublishedAPICollection(source.hCfg, &source.hPapiCol));
    reportedCall(routine, flaggedAndTraced,
                 "IviConfig_GetSoftwareModuleItemByIndex(hSmCol, 1, &hSm)",
                 IviConfig_GetSoftwareModuleItemByIndex(source.hSmCol, 1, &source.hSm));
}

void releaseImport(const SourceStore &source, const ReferenceCollections &references,
                   IviHandle hTargetSm)
{
    IviConfig_DisposeHandle(references.hSmPapiCol);
    IviConfig_DisposeHandle(references.hTargetSmPapiCol);
    IviConfig_DisposeHandle(hTargetSm);
    IviConfig_DisposeHandle(source.hSm);
    IviConfig_DisposeHandle(source.hSmCol);
    IviConfig_DisposeHandle(source.hPapiCol);
    IviConfig_Close(source.hCfg);
}

} // namespace

int32_t addSoftwareModule(const char *fn, IviHandle hTargetSmCol, IviHandle hTargetPapiCol)
{
    Reporting routine;
    SourceStore source;
    ReferenceCollections references;
    IviHandle hTargetSm = 0;

    openSource(routine, source, fn);
    const SourceHandle sourceModule{source.hSm};
    noteRoutineResult(
        routine, copyPublishedAPIs(SourceHandle{source.hPapiCol}, TargetHandle{hTargetPapiCol}));
    noteRoutineResult(routine,
                      replaceSoftwareModule(sourceModule, TargetHandle{hTargetSmCol}, hTargetSm));
    noteRoutineResult(routine, copyModuleDataComponents(sourceModule, TargetHandle{hTargetSm}));
    noteRoutineResult(routine, addPublishedAPIReferences(sourceModule, TargetHandle{hTargetSm},
                                                         TargetHandle{hTargetPapiCol}, references));
    releaseImport(source, references, hTargetSm);
    return routine.failed;
}
