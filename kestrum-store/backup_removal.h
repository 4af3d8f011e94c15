// Removing an old backup while other programs may make, remove or prune backups at the same
// time: only the very file that was listed and judged old is ever removed.
#ifndef KESTRUM_STORE_BACKUP_REMOVAL_H
#define KESTRUM_STORE_BACKUP_REMOVAL_H

#include "backup_list.h"

#include <string>

enum class BackupRemoval {
    removed,
    goneMeanwhile,     // another program removed it (or is removing it) since it was listed
    replacedMeanwhile, // its name holds another file now, made since the listing: left alone
    amongNewest,       // since the listing, newer backups went: it is among the newest now
    failed,
};

struct RemovalResult {
    BackupRemoval outcome = BackupRemoval::failed;
    // replacedMeanwhile: where the file that had taken the name is now (its own name, unless a
    // third file took that name in turn while it was set aside).
    std::string otherFilePath;
    std::string error;
};

// Removes `backup`, listed earlier from the backups of the master at `cfgStorePath` and judged
// older than the newest `keep` (`kept`, of the same listing), unless it is no longer that file, or
// is now among the newest `keep` backups in the folder.
RemovalResult removeOldBackup(const char *cfgStorePath, const BackupFile &backup,
                              const std::vector<const BackupFile *> &kept, int keep);

// Gives each backup that a prune set aside and was cut short before removing (killed, a power
// cut) its name again, or the first free backup number when that is taken: it was judged old,
// but nothing says it still is. One set aside by a prune that still runs stays. Answers a line
// for each, to be shown.
std::vector<std::string> putBackLeftBehind(const char *cfgStorePath, const std::string &folder);

#endif
