/*
 * Wraps findMasterStore with failure reports: one for an unreadable registry value, and, in
 * findExistingMasterStore, one for a master store path that does not exist.
 */
#include "store_tool/master_store.h"

#include "store_tool/tool_output.h"

#include <cstdio>

bool findMasterStorePath(MasterStoreSearch &search)
{
    search = findMasterStore();
    // A default path and a value that was read both count as found; existence is checked
    // separately.
    if (search.source != MasterStoreSource::unreadableValue)
        return true;
    char status[16];
    // Example: status 2 gives "0x00000002", ten characters plus the terminating zero, which fits
    // in 16.
    std::snprintf(status, sizeof status, "0x%08x", static_cast<unsigned>(search.valueStatus));
    std::string message = "the registry value HKEY_LOCAL_MACHINE\\";
    message.append(configurationServerKey).append(" ").append(masterStoreValue);
    reportFailure(message.append(" that names the master store cannot be read (status ")
                      .append(status)
                      .append(")"));
    return false;
}

bool findExistingMasterStore(MasterStoreSearch &search)
{
    if (!findMasterStorePath(search))
        return false;
    if (search.exists)
        return true;
    std::string message = "the master store ";
    reportFailure(message.append(search.path).append(" does not exist"));
    return false;
}
