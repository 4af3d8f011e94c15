/*
 * Makes a numbered backup copy of the master store through makeNumberedBackup and logs its
 * outcome; nothing is returned, so no outcome stops the caller.
 */
#include "store_file/master_store_backup.h"

#include "driver/message_log.h"
#include "station/numbered_backups.h"

void backupMasterStore(const char *cfgStorePath)
{
    NumberedBackup backup = makeNumberedBackup(cfgStorePath);
    switch (backup.outcome) {
    case BackupOutcome::created:
        logMessage("Configuration Store backup created: '%s'\n", backup.path);
        break;
    case BackupOutcome::copyFailed:
        logMessage("Error! Configuration Store backup failed: '%s'\n", backup.path);
        break;
    // These two outcomes log no path.
    case BackupOutcome::noFolder:
    case BackupOutcome::nameDoesNotFit:
        logMessage("Error! Configuration Store backup failed\n");
        break;
    }
}
