#include "station/numbered_backups.h"

#include "station/copy_flush.h"
#include "station/copy_permissions.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

namespace
{

const char *const backupFolderSuffix = "\\ternix";
// Runs started together may each take a number that another one takes first; a backup moves
// on to the next free number that many times at most.
const int maxNumbersTakenMeanwhile = 100;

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

// Copies the master to the first free backup name. A copy never leaves a file under the new
// name when it fails, so a name that exists after a failed copy was taken meanwhile by another
// run: the backup then goes on to the next free number. Any other failure ends it.
BackupOutcome copyToFreeBackupPath(const char *cfgStorePath, char (&backupPath)[cfgStorePathSize],
                                   const char *backupFolder)
{
    int backupNumber = 1;
    for (int taken = 0;; ++taken) {
        if (!chooseBackupPath(backupPath, backupFolder, backupNumber))
            return BackupOutcome::nameDoesNotFit;
        // The backup is open to the master's users, and on disk, before anyone replaces the
        // master it was made of.
        if (CopyFileA(cfgStorePath, backupPath, TRUE))
            return giveCopyThePermissionsOf(cfgStorePath, backupPath) && flushCopyToDisk(backupPath)
                       ? BackupOutcome::created
                       : BackupOutcome::copyFailed;
        if (taken == maxNumbersTakenMeanwhile || !PathFileExistsA(backupPath))
            return BackupOutcome::copyFailed;
    }
}

bool startsWith(const char *text, const char *prefix, bool ignoreCase)
{
    for (; *prefix != '\0'; ++text, ++prefix) {
        unsigned char a = static_cast<unsigned char>(*text);
        unsigned char b = static_cast<unsigned char>(*prefix);
        if (ignoreCase ? std::tolower(a) != std::tolower(b) : a != b)
            return false;
    }
    return true;
}

} // namespace

bool formBackupFolder(char (&backupFolder)[cfgStorePathSize], const char *cfgStorePath)
{
    std::snprintf(backupFolder, sizeof backupFolder, "%s", cfgStorePath);
    if (!PathRemoveFileSpecA(backupFolder) ||
        std::strlen(backupFolder) + std::strlen(backupFolderSuffix) >= sizeof backupFolder)
        return false;
    std::strcat(backupFolder, backupFolderSuffix);
    return true;
}

bool formBackupPath(char (&backupPath)[cfgStorePathSize], const char *backupFolder,
                    int backupNumber)
{
    int length = std::snprintf(backupPath, sizeof backupPath, "%s\\%s%d%s", backupFolder,
                               backupNamePrefix, backupNumber, backupNameSuffix);
    return length > 0 && length < cfgStorePathSize;
}

int backupNumberOfName(const char *fileName, bool ignoreCase)
{
    if (!startsWith(fileName, backupNamePrefix, ignoreCase))
        return 0;
    const char *digits = fileName + std::strlen(backupNamePrefix);
    if (*digits < '1' || *digits > '9')
        return 0;
    long long number = 0;
    const char *end = digits;
    for (; std::isdigit(static_cast<unsigned char>(*end)); ++end) {
        number = number * 10 + (*end - '0');
        if (number > INT_MAX)
            return 0;
    }
    if (!startsWith(end, backupNameSuffix, ignoreCase) ||
        end[std::strlen(backupNameSuffix)] != '\0')
        return 0;
    return static_cast<int>(number);
}

NumberedBackup makeNumberedBackup(const char *cfgStorePath)
{
    NumberedBackup backup;
    char backupFolder[cfgStorePathSize];
    if (!formBackupFolder(backupFolder, cfgStorePath)) {
        backup.outcome = BackupOutcome::noFolder;
        return backup;
    }
    CreateDirectoryA(backupFolder, nullptr);
    backup.outcome = copyToFreeBackupPath(cfgStorePath, backup.path, backupFolder);
    return backup;
}
