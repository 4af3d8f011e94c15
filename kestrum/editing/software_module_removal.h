#ifndef KESTRUM_SOFTWARE_MODULE_REMOVAL_H
#define KESTRUM_SOFTWARE_MODULE_REMOVAL_H

#include "config_server/config_server.h"

#include <cstdint>

// Removes the named software module from the master store and writes the store back to
// cfgStorePath. mayWriteBack is false when the store did not open cleanly: it is then never
// written, and the removal says so and fails. A name the store does not hold is a warning.
// Returns 0, or -1 when a flagged call failed.
int32_t removeSoftwareModule(IviHandle hCfg, IviHandle hSmCol, const char *cfgStorePath,
                             const char *moduleName, bool mayWriteBack);

#endif
