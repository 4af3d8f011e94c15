#ifndef KESTRUM_MASTER_STORE_LOCATION_H
#define KESTRUM_MASTER_STORE_LOCATION_H

#include "station/master_store_search.h"

// Fills cfgStorePath from the registry value that names the machine's master store, or with
// the default path when the registry key is missing, and logs it. Returns whether a file or
// folder exists there; when not, it has logged the not-found error.
bool locateMasterStore(char (&cfgStorePath)[cfgStorePathSize]);

#endif
