#include "store_file/master_store_search.h"

#include <cstring>

namespace
{

// One less than the buffer, so that the path always keeps a terminating zero.
const DWORD registryReadCapacity = cfgStorePathSize - 1;
const REGSAM registryReadAccess = 0x20019;

void readMasterStoreValue(HKEY key, MasterStoreSearch &search)
{
    DWORD size = registryReadCapacity;
    LSTATUS status = RegQueryValueExA(key, masterStoreValue, nullptr, nullptr,
                                      reinterpret_cast<LPBYTE>(search.path), &size);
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
    search.exists = PathFileExistsA(search.path) != FALSE;
    return search;
}
