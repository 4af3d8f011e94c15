#include "store_file/master_store_backup.h"

#include "driver/message_log.h"
#include "store_file/master_store_location.h"
#include "store_file/win32_api.h"

#include <cstdio>
#include <cstring>

namespace
{

const char *const backupFolderSuffix = "\\ternix";
const char *const backupNameFormat = "%s\\IviConfigurationStore-%d.bak";

// Forms the next backup name; false when it would not fit the buffer.
bool formBackupPath(char (&backupPath)[cfgStorePathSize], const char *backupFolder,
                    int backupNumber)
{
    int length =
        std::snprintf(backupPath, sizeof backupPath, backupNameFormat, backupFolder, backupNumber);
    return length > 0 && length < cfgStorePathSize;
}

// Finds the first number at which nothing exists; false when a name would not fit.
bool chooseBackupPath(char (&backupPath)[cfgStorePathSize], const char *backupFolder)
{
    int backupNumber = 1;
    do {
        if (!formBackupPath(backupPath, backupFolder, backupNumber))
            return false;
        ++backupNumber;
    } while (PathFileExistsA(backupPath));
    return true;
}

} // namespace

void backupMasterStore(const char *cfgStorePath)
{
    char backupFolder[cfgStorePathSize];
    char backupPath[cfgStorePathSize];
    std::snprintf(backupFolder, sizeof backupFolder, "%s", cfgStorePath);
    if (!PathRemoveFileSpecA(backupFolder) ||
        std::strlen(backupFolder) + std::strlen(backupFolderSuffix) >= sizeof backupFolder) {
        logMessage("Error! Configuration Store backup failed\n");
        return;
    }
    std::strcat(backupFolder, backupFolderSuffix);
    CreateDirectoryA(backupFolder, nullptr);
    if (!chooseBackupPath(backupPath, backupFolder)) {
        logMessage("Error! Configuration Store backup failed\n");
        return;
    }
    if (CopyFileA(cfgStorePath, backupPath, TRUE))
        logMessage("Configuration Store backup created: '%s'\n", backupPath);
    else
        logMessage("Error! Configuration Store backup failed: '%s'\n", backupPath);
}
