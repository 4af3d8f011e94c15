#ifndef KESTRUM_SOFTWARE_MODULE_IMPORT_H
#define KESTRUM_SOFTWARE_MODULE_IMPORT_H

#include "config_server/config_server.h"

#include <cstdint>

// Imports the source file `fn` into the master store's collections: its Published APIs (at
// most 16), then its first software module, replacing the module of that name, with its
// properties, its data component tree and its Published API references. Changes the master
// store in memory only. Returns 0, or -1 when any flagged call failed.
int32_t addSoftwareModule(const char *fn, IviHandle hTargetSmCol, IviHandle hTargetPapiCol);

#endif
