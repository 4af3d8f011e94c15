// The numbered backups of the master store that kestrum and kestrum-store make: the files
// "IviConfigurationStore-N.bak" in the folder "ternix" beside it (station/numbered_backups.h).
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
// the numbering, so the highest number is not always the newest; and two backups made within the
// file system's time resolution (a whole second, two seconds on FAT) carry the same time, so this
// order is only a guess where times are equal: see madeCertainlyAfter.
std::vector<const BackupFile *> backupsNewestFirst(const MasterBackups &backups);

// Whether the file times show that `later` was made after `earlier`: it was made after the
// latest time at which `earlier` can have been made. Neither the number (kestrum fills gaps) nor
// an equal time tells anything.
bool madeCertainlyAfter(const BackupFile &later, const BackupFile &earlier);

// How many of the backups were certainly made after `backup`.
size_t backupsMadeAfter(const MasterBackups &backups, const BackupFile &backup);

// Whether fewer than `keep` backups were certainly made after `backup`: a prune keeps it.
bool isAmongNewest(const MasterBackups &backups, const BackupFile &backup, int keep);

// The backup certainly made after all others; nullptr when there is none, or when the file times
// cannot tell which was made last: `rival` is then one that may have been made after the newest
// by time.
const BackupFile *lastMadeBackup(const MasterBackups &backups, const BackupFile *&rival);

#endif
