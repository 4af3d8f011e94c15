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
// Runs started together may each take a number that another one takes first; a backup moves
// on to the next free number that many times at most.
const int maxNumbersTakenMeanwhile = 100;

// Forms the next backup name; false when it would not fit the buffer.
bool formBackupPath(char (&backupPath)[cfgStorePathSize], const char *backupFolder,
                    int backupNumber)
{
    int length =
        std::snprintf(backupPath, sizeof backupPath, backupNameFormat, backupFolder, backupNumber);
    return length > 0 && length < cfgStorePathSize;
}

// Finds the first number from backupNumber on at which nothing exists, and leaves backupNumber
// one past it; false when a name would not fit.
bool chooseBackupPath(char (&backupPath)[cfgStorePathSize], const char *backupFolder,
                      int &backupNumber)
{
    do {
        if (!formBackupPath(backupPath, backupFolder, backupNumber))
            return false;
        ++backupNumber;
    } while (PathFileExistsA(backupPath));
    return true;
}

enum BackupOutcome { backupCreated, copyFailed, nameDoesNotFit };

// Copies the master to the first free backup name. A copy never leaves a file under the new
// name when it fails, so a name that exists after a failed copy was taken meanwhile by another
// run: the backup then goes on to the next free number. Any other failure ends it.
BackupOutcome copyToFreeBackupPath(const char *cfgStorePath, char (&backupPath)[cfgStorePathSize],
                                   const char *backupFolder)
{
    int backupNumber = 1;
    for (int taken = 0;; ++taken) {
        if (!chooseBackupPath(backupPath, backupFolder, backupNumber))
            return nameDoesNotFit;
        if (CopyFileA(cfgStorePath, backupPath, TRUE))
            return backupCreated;
        if (taken == maxNumbersTakenMeanwhile || !PathFileExistsA(backupPath))
            return copyFailed;
    }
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
    switch (copyToFreeBackupPath(cfgStorePath, backupPath, backupFolder)) {
    case backupCreated:
        logMessage("Configuration Store backup created: '%s'\n", backupPath);
        break;
    case copyFailed:
        logMessage("Error! Configuration Store backup failed: '%s'\n", backupPath);
        break;
    case nameDoesNotFit:
        logMessage("Error! Configuration Store backup failed\n");
        break;
    }
}
