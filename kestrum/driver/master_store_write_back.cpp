/*
 * Guards the single write-back of the master store: the file is serialized over only when the
 * store opened cleanly, and otherwise the routine fails.
 */
#include "driver/master_store_write_back.h"

void writeBackMasterStore(Reporting &routine, IviHandle hCfg, const char *cfgStorePath,
                          bool openedCleanly)
{
    if (!openedCleanly) {
        logMessage("Error! Configuration Store not written back: it did not open cleanly.\n");
        routine.failed = -1;
        return;
    }
    reportedCall(routine, flaggedAndTraced, "IviConfig_Serialize(hCfg, cfgStorePath)",
                 IviConfig_Serialize(hCfg, cfgStorePath));
}
