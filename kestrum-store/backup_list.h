// The numbered backups of the master store that kestrum and kestrum-store make: the files
// "IviConfigurationStore-N.bak" in the folder "ternix" beside it (store_file/numbered_backups.h).
// A folder or link that carries such a name is not a backup.
#ifndef KESTRUM_STORE_BACKUP_LIST_H
#define KESTRUM_STORE_BACKUP_LIST_H

#include "host_files.h"

#include <string>
#include <vector>

struct BackupFile {
    int number = 0;
    std::string path;
    HostFile file;
};

struct MasterBackups {
    std::string folder;
    std::vector<BackupFile> files; // by number
};

bool listMasterBackups(const char *cfgStorePath, MasterBackups &backups, std::string &error);

const BackupFile *findBackup(const MasterBackups &backups, int number);

// The backups, newest first: by the time each was made, then by number. kestrum fills gaps in
// the numbering, so the highest number is not always the newest.
std::vector<const BackupFile *> backupsNewestFirst(const MasterBackups &backups);

#endif
