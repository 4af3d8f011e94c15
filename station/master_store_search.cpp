#include "station/master_store_search.h"

#include "station/registry_path.h"

#include <cstring>

namespace
{

// One less than the buffer, so that the path always keeps a terminating zero.
const DWORD registryReadCapacity = cfgStorePathSize - 1;
const REGSAM registryReadAccess = 0x20019;

void readMasterStoreValue(HKEY key, MasterStoreSearch &search)
{
    DWORD size = registryReadCapacity;
    LSTATUS status = readRegistryPath(key, masterStoreValue, search.path, size, search.pathFits);
    if (status != ERROR_SUCCESS) {
        search.path[0] = '\0';
        search.source = MasterStoreSource::unreadableValue;
        search.valueStatus = status;
        return;
    }
    // Registry data need not end with a zero; the path always does.
    search.path[size < registryReadCapacity ? size : registryReadCapacity] = '\0';
    search.source = MasterStoreSource::registryValue;
}

} // namespace

MasterStoreSearch findMasterStore()
{
    MasterStoreSearch search;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, configurationServerKey, 0, registryReadAccess, &key) !=
        ERROR_SUCCESS) {
        std::strcpy(search.path, defaultMasterStorePath);
        search.source = MasterStoreSource::defaultPath;
    } else {
        readMasterStoreValue(key, search);
        RegCloseKey(key);
    }
    // A path the code page cannot say is never looked for: the A functions would take another
    // file for it.
    search.exists = search.pathFits && PathFileExistsA(search.path) != FALSE;
    return search;
}
