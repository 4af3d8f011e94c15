/*
 * Removes a named software module from a store, then hands the store to writeBackMasterStore with
 * mayWriteBack. A name the collection lacks logs a warning and returns 0 before anything is
 * destroyed or written.
 */
#include "editing/software_module_removal.h"

#include "driver/master_store_write_back.h"
#include "driver/message_log.h"

int32_t removeSoftwareModule(IviHandle hCfg, IviHandle hSmCol, const char *cfgStorePath,
                             const char *moduleName, bool mayWriteBack)
{
    Reporting routine;
    IviHandle smHnd = 0;
    logMessage("\nRemoving Software Module %s...\n", moduleName);
    if (IviConfig_GetSoftwareModuleItemByName(hSmCol, moduleName, &smHnd) != IVICONFIG_SUCCESS) {
        logMessage("Warning! Software Module %s not found.\n", moduleName);
        return 0;
    }
    reportedCall(routine, flaggedAndTraced, "IviConfig_DestroySoftwareModule(hSmCol, smHnd)",
                 IviConfig_DestroySoftwareModule(hSmCol, smHnd));
    writeBackMasterStore(routine, hCfg, cfgStorePath, mayWriteBack);
    // Destroying the module kills its handle but does not release it, so the caller's handle is
    // still disposed.
    IviConfig_DisposeHandle(smHnd);
    logMessage("Software Module %s removed.\n", moduleName);
    return routine.failed;
}
