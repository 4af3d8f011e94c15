/*
 * Imports one software module from a store file into the master store's collections. openSource
 * loads the file into a configuration of its own and takes its first module. addSoftwareModule
 * then runs four steps in a fixed order, noting each result in one Reporting without stopping at a
 * failure, and releaseImport frees what the import holds. openStoreReported and releaseStore are
 * the matching open and close pair for any store.
 */
#include "editing/software_module_import.h"

#include "driver/message_log.h"
#include "editing/import_steps.h"

namespace
{

// The source store as the import holds it.
struct SourceStore {
    // The source file's own configuration and its two store collections, closed by releaseStore
    // when the import ends.
    OpenedStore opened;
    // Stays 0 when the look-up of the first module fails, since a failed call writes no out
    // handle; IviConfig_DisposeHandle(0) answers 0, so releaseImport needs no check.
    IviHandle hSm = 0;
};

void openSource(Reporting &routine, SourceStore &source, const char *fn)
{
    openStoreReported(routine, source.opened, "IviConfig_Deserialize(hCfg, fn)", fn);
    // Index 1 is the first module, as collections are indexed from 1; any later modules in the
    // file are not imported.
    reportedCall(routine, flaggedAndTraced,
                 "IviConfig_GetSoftwareModuleItemByIndex(hSmCol, 1, &hSm)",
                 IviConfig_GetSoftwareModuleItemByIndex(source.opened.hSmCol, 1, &source.hSm));
}

// Every handle is disposed before releaseStore closes the source configuration, since closing
// kills its handles. The handles taken from the master configuration are disposed, but that
// configuration stays open.
void releaseImport(const SourceStore &source, const ReferenceCollections &references,
                   IviHandle hTargetSm)
{
    IviConfig_DisposeHandle(references.hSmPapiCol);
    IviConfig_DisposeHandle(references.hTargetSmPapiCol);
    IviConfig_DisposeHandle(hTargetSm);
    IviConfig_DisposeHandle(source.hSm);
    releaseStore(source.opened);
}

} // namespace

// Every call runs and is reported even when an earlier one failed; a failed IviConfig_Initialize
// leaves store.hCfg at its initial 0, so the later calls are refused on that handle rather than
// reaching a stale one.
void openStoreReported(Reporting &routine, OpenedStore &store, const char *deserializeText,
                       const char *path)
{
    reportedCall(routine, flaggedAndTraced, "IviConfig_Initialize(&hCfg)",
                 IviConfig_Initialize(&store.hCfg));
    reportedCall(routine, flaggedAndTraced, deserializeText,
                 IviConfig_Deserialize(store.hCfg, path));
    reportedCall(routine, flaggedAndTraced,
                 "IviConfig_GetConfigStoreSoftwareModuleCollection(hCfg, &hSmCol)",
                 IviConfig_GetConfigStoreSoftwareModuleCollection(store.hCfg, &store.hSmCol));
    reportedCall(routine, flaggedAndTraced,
                 "IviConfig_GetConfigStorePublishedAPICollection(hCfg, &hPapiCol)",
                 IviConfig_GetConfigStorePublishedAPICollection(store.hCfg, &store.hPapiCol));
}

// Collections go first because IviConfig_Close kills every handle of the configuration, and
// disposing one afterwards would answer IVICONFIG_ERROR_INVALID_HANDLE.
void releaseStore(const OpenedStore &store)
{
    IviConfig_DisposeHandle(store.hSmCol);
    IviConfig_DisposeHandle(store.hPapiCol);
    IviConfig_Close(store.hCfg);
}

int32_t addSoftwareModule(const char *fn, IviHandle hTargetSmCol, IviHandle hTargetPapiCol)
{
    Reporting routine;
    SourceStore source;
    ReferenceCollections references;
    IviHandle hTargetSm = 0;

    openSource(routine, source, fn);
    const SourceHandle sourceModule{source.hSm};
    // Published APIs are copied into the master store first, so the references added last can
    // point at entries of the same configuration; a reference to the source configuration's
    // entries would answer IVICONFIG_ERROR_OTHER_CONFIGURATION.
    noteRoutineResult(routine, copyPublishedAPIs(SourceHandle{source.opened.hPapiCol},
                                                 TargetHandle{hTargetPapiCol}));
    // hTargetSm receives the new module's handle, or 0 when it could not be made, and the two
    // steps after this one work on it.
    noteRoutineResult(routine,
                      replaceSoftwareModule(sourceModule, TargetHandle{hTargetSmCol}, hTargetSm));
    noteRoutineResult(routine, copyModuleDataComponents(sourceModule, TargetHandle{hTargetSm}));
    noteRoutineResult(routine, addPublishedAPIReferences(sourceModule, TargetHandle{hTargetSm},
                                                         TargetHandle{hTargetPapiCol}, references));
    // Runs after failed steps too: any handle still 0 is disposed with a 0 answer.
    releaseImport(source, references, hTargetSm);
    return routine.failed;
}
