#ifndef KESTRUM_SOFTWARE_MODULE_IMPORT_H
#define KESTRUM_SOFTWARE_MODULE_IMPORT_H

#include "config_server/config_server.h"

#include <cstdint>

struct Reporting;

// A configuration and its two store collections: the master store of a run, or an import's
// source store.
struct OpenedStore {
    IviHandle hCfg = 0;
    IviHandle hSmCol = 0;
    IviHandle hPapiCol = 0;
};

// Initializes a configuration, loads path into it and gets its two collections, each call
// reported in routine; deserializeText is the load's call as the log shows it.
void openStoreReported(Reporting &routine, OpenedStore &store, const char *deserializeText,
                       const char *path);

// Releases the two collections, then closes the configuration.
void releaseStore(const OpenedStore &store);

// Imports the source file `fn` into the master store's collections: its Published APIs (at
// most 16), then its first software module, replacing the module of that name, with its
// properties, its data component tree and its Published API references. Changes the master
// store in memory only. Returns 0, or -1 when any flagged call failed.
int32_t addSoftwareModule(const char *fn, IviHandle hTargetSmCol, IviHandle hTargetPapiCol);

#endif
