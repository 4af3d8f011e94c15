#include "store_file/master_store_location.h"

#include "driver/message_log.h"
#include "store_file/win32_api.h"

#include <cstring>

namespace
{

const char *const configurationServerKey = "SOFTWARE\\IVI\\ConfigurationServer";
const char *const masterStoreValue = "MasterStore";
const char *const defaultMasterStorePath =
    "c:\\ProgramData\\IVI Foundation\\IVI\\IviConfigurationStore.xml";
// One less than the buffer, so that the path always keeps a terminating zero.
const DWORD registryReadCapacity = cfgStorePathSize - 1;
const REGSAM registryReadAccess = 0x20019;

void readMasterStoreValue(HKEY key, char (&cfgStorePath)[cfgStorePathSize])
{
    DWORD size = registryReadCapacity;
    LSTATUS status = RegQueryValueExA(key, masterStoreValue, nullptr, nullptr,
                                      reinterpret_cast<LPBYTE>(cfgStorePath), &size);
    if (status != ERROR_SUCCESS) {
        cfgStorePath[0] = '\0';
        logMessage("RegQueryValueEx: 0x%08x\n", static_cast<unsigned>(status));
        return;
    }
    // Registry data need not end with a zero; the path always does.
    cfgStorePath[size < registryReadCapacity ? size : registryReadCapacity] = '\0';
}

} // namespace

bool locateMasterStore(char (&cfgStorePath)[cfgStorePathSize])
{
    std::memset(cfgStorePath, 0, sizeof cfgStorePath);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, configurationServerKey, 0, registryReadAccess, &key) !=
        ERROR_SUCCESS) {
        std::strcpy(cfgStorePath, defaultMasterStorePath);
    } else {
        readMasterStoreValue(key, cfgStorePath);
        RegCloseKey(key);
    }
    logMessage("IVI Configuration Store file path: %s\n", cfgStorePath);
    if (!PathFileExistsA(cfgStorePath)) {
        logMessage("Error! Configuration Store not found!\n");
        return false;
    }
    return true;
}
