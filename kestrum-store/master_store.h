// The master store as kestrum finds it (station/master_store_search.h), for kestrum-store.
#ifndef KESTRUM_STORE_MASTER_STORE_H
#define KESTRUM_STORE_MASTER_STORE_H

#include "station/master_store_search.h"

#include <string>

// The master store's path; false, with the failure reported, when the registry value that
// names it cannot be read.
bool findMasterStorePath(MasterStoreSearch &search);

// The same, and the store must exist.
bool findExistingMasterStore(MasterStoreSearch &search);

// The master that a restore may write: one that exists, or one that is missing although the
// registry names it and its folder exists (`missing` then); false, with the failure reported,
// for any other.
bool findRestorableMaster(MasterStoreSearch &search, bool &missing);

// The master, or its backups where it is missing as findRestorableMaster allows: what backups,
// prune and a backup operand need.
bool findMasterOrItsFolder(MasterStoreSearch &search);

#endif
