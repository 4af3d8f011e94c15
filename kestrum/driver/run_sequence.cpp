/*
 * Drives one run: the argument checks that can end it before the store is touched, then the
 * library check, store location, backup and opening. After that comes the removal or import, then
 * release and the verdict. Every reported call and routine result gathers in one Reporting, whose
 * flag alone decides between DONE and FAILED and sets the exit status.
 */
#include "driver/run_sequence.h"

#include "compat/win32_api.h"
#include "config_server/config_server.h"
#include "config_server/library_presence.h"
#include "driver/command_line.h"
#include "driver/master_store_write_back.h"
#include "driver/message_log.h"
#include "editing/software_module_import.h"
#include "editing/software_module_removal.h"
#include "store_file/master_store_backup.h"
#include "store_file/master_store_location.h"

#include <cstring>

namespace
{

// The master store as the configuration server holds it during the run.
using MasterStore = OpenedStore;

void openMasterStore(Reporting &run, MasterStore &store, const char *cfgStorePath)
{
    IviInt32 cnt = 0;
    openStoreReported(run, store, "IviConfig_Deserialize(hCfg, cfgStorePath)", cfgStorePath);
    // A failed count is flagged in run and logged as 0, rather than whatever the server left in
    // cnt.
    if (reportedCall(run, flaggedAndTraced, "IviConfig_GetSoftwareModuleCount(hSmCol, &cnt)",
                     IviConfig_GetSoftwareModuleCount(store.hSmCol, &cnt)) != IVICONFIG_SUCCESS)
        cnt = 0;
    logMessage("Number of Software Modules: %d\n", cnt);
}

void importSoftwareModule(Reporting &run, const MasterStore &store, const char *cfgStorePath,
                          const char *fn)
{
    // A master store that did not open cleanly is never written back over the master file.
    bool mayWriteBack = run.failed == 0;
    logMessage("\nAdding new Software Module...\n");
    int32_t result = addSoftwareModule(fn, store.hSmCol, store.hPapiCol);
    noteRoutineResult(run, result);
    // An import routine that returned non-zero leaves the master file unwritten, whatever the
    // store now holds.
    if (result == 0)
        writeBackMasterStore(run, store.hCfg, cfgStorePath, mayWriteBack);
}

int endRun(const Reporting &run)
{
    if (run.failed == 0) {
        logMessage("\nDONE\n");
        return 0;
    }
    logMessage("\nFAILED\n");
    systemCommand("pause");
    return -1;
}

} // namespace

int runKestrum(int argc, char **argv, int firstNotCarried)
{
    char moduleName[moduleNameSize];
    char cfgStorePath[cfgStorePathSize];
    std::memset(moduleName, 0, sizeof moduleName);
    Reporting run;
    MasterStore store;

    // The version line stands alone, for scripts that read it; the help is the banner, which says
    // what the tool does, and the usage text.
    CommandLineMode mode = readCommandLine(argc, argv, moduleName);
    if (mode == versionRequest) {
        return printVersion() ? 0 : -1;
    }
    printBanner();
    if (mode == usageError || mode == helpRequest) {
        printUsage();
        return mode == helpRequest ? 0 : -1;
    }
    // The code-page refusal comes after the usage checks, so a malformed command line still gets
    // its usage text, and before the library or store is touched.
    if (firstNotCarried != 0) {
        printArgumentNotInCodePage(mode);
        return -1;
    }
    if (mode == moduleNameTooLong) {
        printModuleNameTooLong();
        return -1;
    }
    if (!configServerLibraryLoads())
        return -1;
    if (!locateMasterStore(cfgStorePath))
        return -1;
    // The backup is taken before the store is opened, so the file as it was is saved before any
    // write-back.
    backupMasterStore(cfgStorePath);
    openMasterStore(run, store, cfgStorePath);
    // moduleName stays zeroed unless readCommandLine copied a name into it, so an empty first byte
    // selects import.
    if (moduleName[0] != '\0') {
        bool mayWriteBack = run.failed == 0;
        noteRoutineResult(run, removeSoftwareModule(store.hCfg, store.hSmCol, cfgStorePath,
                                                    moduleName, mayWriteBack));
    } else {
        importSoftwareModule(run, store, cfgStorePath, argv[1]);
    }
    // Handles are released before the verdict, since endRun may pause on failure.
    releaseStore(store);
    return endRun(run);
}
