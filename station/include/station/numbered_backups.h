// The numbered backups of a master store: "IviConfigurationStore-N.bak" (N from 1, decimal, no
// leading zeros) in the folder "ternix" beside the store, whatever the store's own file name.
//
// A new backup takes the first number at which nothing exists, so a gap in the numbering is
// filled before a higher number is used, and a backup is never overwritten. The routines report
// their outcome as values: kestrum logs it (master_store_backup.h), kestrum-store shows it.
#ifndef KESTRUM_NUMBERED_BACKUPS_H
#define KESTRUM_NUMBERED_BACKUPS_H

#include "station/master_store_search.h"

inline constexpr const char *backupNamePrefix = "IviConfigurationStore-";
inline constexpr const char *backupNameSuffix = ".bak";

// The store's folder followed by "\ternix". False when the store path has no folder part to
// remove (a drive root, say) or the folder would not fit.
bool formBackupFolder(char (&backupFolder)[cfgStorePathSize], const char *cfgStorePath);

// The path of backup `backupNumber` in that folder; false when it would not fit.
bool formBackupPath(char (&backupPath)[cfgStorePathSize], const char *backupFolder,
                    int backupNumber);

// The number of a file named "IviConfigurationStore-N.bak" (letter case ignored where the file
// system ignores it); 0 for any other name.
int backupNumberOfName(const char *fileName, bool ignoreCase);

enum class BackupOutcome {
    created,
    noFolder,       // the store path has no folder part, or the backup folder would not fit
    copyFailed,     // the copy to `path` failed
    nameDoesNotFit, // the next backup name would not fit
};

struct NumberedBackup {
    BackupOutcome outcome = BackupOutcome::noFolder;
    char path[cfgStorePathSize] = {}; // the backup made, or the one that could not be made
};

// Copies the master store to the first free backup name (creating the folder when missing).
NumberedBackup makeNumberedBackup(const char *cfgStorePath);

#endif
