// Where the machine's master store is: the file named by the registry value
// HKEY_LOCAL_MACHINE\SOFTWARE\IVI\ConfigurationServer MasterStore, or the default path when that
// key is missing. The search reports what it found as a value and prints nothing: kestrum logs
// it (master_store_location.h), kestrum-store shows it in its own words.
#ifndef KESTRUM_MASTER_STORE_SEARCH_H
#define KESTRUM_MASTER_STORE_SEARCH_H

#include "compat/win32_api.h"

// The master store path: at most 259 characters and the terminating zero.
inline constexpr int cfgStorePathSize = 260;

inline constexpr const char *configurationServerKey = "SOFTWARE\\IVI\\ConfigurationServer";
inline constexpr const char *masterStoreValue = "MasterStore";
inline constexpr const char *defaultMasterStorePath =
    "c:\\ProgramData\\IVI Foundation\\IVI\\IviConfigurationStore.xml";

enum class MasterStoreSource {
    registryValue,   // the path is the registry value's data
    defaultPath,     // the registry key is missing (or cannot be opened)
    unreadableValue, // the key is there but its value cannot be read: the path is empty
};

struct MasterStoreSearch {
    char path[cfgStorePathSize] = {};
    MasterStoreSource source = MasterStoreSource::defaultPath;
    LSTATUS valueStatus = ERROR_SUCCESS; // the registry's status of an unreadable value
    // false when the registry value names a path that the ANSI code page cannot say (Windows):
    // the path then shows the code page's default character in place of each such character,
    // and the path is taken as one where nothing is
    bool pathFits = true;
    bool exists = false; // a file or folder is there
};

MasterStoreSearch findMasterStore();

#endif
