#include "store_file/master_store_location.h"

#include "driver/message_log.h"
#include "store_file/registry_path.h"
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

// Answers false when the value names a path that the code page cannot say, which therefore
// names no file the tool could open: the path it holds then shows in place of each such
// character the code page's default character.
bool readMasterStoreValue(HKEY key, char (&cfgStorePath)[cfgStorePathSize])
{
    DWORD size = registryReadCapacity;
    bool fits = true;
    LSTATUS status = readRegistryPath(key, masterStoreValue, cfgStorePath, size, fits);
    if (status != ERROR_SUCCESS) {
        cfgStorePath[0] = '\0';
        logMessage("RegQueryValueEx: 0x%08x\n", static_cast<unsigned>(status));
        return true;
    }
    // Registry data need not end with a zero; the path always does.
    cfgStorePath[size < registryReadCapacity ? size : registryReadCapacity] = '\0';
    return fits;
}

} // namespace

bool locateMasterStore(char (&cfgStorePath)[cfgStorePathSize])
{
    std::memset(cfgStorePath, 0, sizeof cfgStorePath);
    HKEY key = nullptr;
    bool pathFits = true;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, configurationServerKey, 0, registryReadAccess, &key) !=
        ERROR_SUCCESS) {
        std::strcpy(cfgStorePath, defaultMasterStorePath);
    } else {
        pathFits = readMasterStoreValue(key, cfgStorePath);
        RegCloseKey(key);
    }
    logMessage("IVI Configuration Store file path: %s\n", cfgStorePath);
    // A path the code page cannot say is never looked for: the A functions would take another
    // file for it.
    if (!pathFits || !PathFileExistsA(cfgStorePath)) {
        logMessage("Error! Configuration Store not found!\n");
        return false;
    }
    return true;
}
