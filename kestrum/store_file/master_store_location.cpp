/*
 * Finds the master store's path, copies it into the caller's buffer and logs it, returning whether
 * anything exists there.
 */
#include "store_file/master_store_location.h"

#include "driver/message_log.h"

#include <cstring>

bool locateMasterStore(char (&cfgStorePath)[cfgStorePathSize])
{
    MasterStoreSearch search = findMasterStore();
    // Copies the whole buffer, not only the text up to its zero.
    std::memcpy(cfgStorePath, search.path, sizeof cfgStorePath);
    if (search.source == MasterStoreSource::unreadableValue)
        logMessage("RegQueryValueEx: 0x%08x\n", static_cast<unsigned>(search.valueStatus));
    // Logged before the existence check, so the path shows even when the store is not found.
    logMessage("IVI Configuration Store file path: %s\n", cfgStorePath);
    if (!search.exists) {
        logMessage("Error! Configuration Store not found!\n");
        return false;
    }
    return true;
}
