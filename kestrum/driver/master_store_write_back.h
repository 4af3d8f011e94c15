// Writing the master store back to its file after an edit.
#ifndef KESTRUM_MASTER_STORE_WRITE_BACK_H
#define KESTRUM_MASTER_STORE_WRITE_BACK_H

#include "driver/message_log.h"
#include "config_server/config_server.h"

// Writes the store held in hCfg to cfgStorePath, a flagged and traced call of the routine.
// A store that did not open cleanly (openedCleanly false) might not hold what the file held, so
// it is never written over the master file: the run says so instead, and the routine fails.
void writeBackMasterStore(Reporting &routine, IviHandle hCfg, const char *cfgStorePath,
                          bool openedCleanly);

#endif
