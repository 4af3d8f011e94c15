/*
 * Lists the numbered backups of a master store and reasons about when each was made.
 * listMasterBackups gathers the regular files whose names carry a backup number, sorted by number.
 * The other functions compare one file's madeAt with another's madeBy to tell which backups were
 * certainly made after others, how many, and whether one is certainly the last.
 */
#include "backup_list.h"

#include "station/numbered_backups.h"

#include <algorithm>

bool listMasterBackups(const char *cfgStorePath, MasterBackups &backups, std::string &error)
{
    char folder[cfgStorePathSize];
    // Failure means the store path yields no folder for backups.
    if (!formBackupFolder(folder, cfgStorePath)) {
        error = "the master store path ";
        error.append(cfgStorePath).append(" has no folder to hold backups");
        return false;
    }
    backups.folder = folder;
    backups.files.clear();
    std::vector<std::string> names;
    if (!listFolderNames(backups.folder, names, error)) {
        error = "cannot list the backup folder " + backups.folder + ": " + error;
        return false;
    }
    for (const std::string &name : names) {
        int number = backupNumberOfName(name.c_str(), fileNamesIgnoreCase);
        // Zero means the name is no backup name.
        if (number == 0)
            continue;
        BackupFile backup;
        backup.number = number;
        backup.path = pathInFolder(backups.folder, name);
        // One file that cannot be inspected fails the whole listing rather than leaving a gap.
        if (!inspectFile(backup.path, backup.file, error)) {
            error = "cannot look at " + backup.path + ": " + error;
            return false;
        }
        if (backup.file.isRegularFile)
            backups.files.push_back(backup);
    }
    std::sort(backups.files.begin(), backups.files.end(),
              [](const BackupFile &a, const BackupFile &b) { return a.number < b.number; });
    return true;
}

const BackupFile *findBackup(const MasterBackups &backups, int number)
{
    for (const BackupFile &backup : backups.files)
        if (backup.number == number)
            return &backup;
    return nullptr;
}

std::vector<const BackupFile *> backupsNewestFirst(const MasterBackups &backups)
{
    std::vector<const BackupFile *> newestFirst;
    // These pointers stay valid only while backups.files is unchanged.
    for (const BackupFile &backup : backups.files)
        newestFirst.push_back(&backup);
    std::sort(newestFirst.begin(), newestFirst.end(), [](const BackupFile *a, const BackupFile *b) {
        if (a->file.madeAt != b->file.madeAt)
            return a->file.madeAt > b->file.madeAt;
        return a->number > b->number;
    });
    return newestFirst;
}

bool madeCertainlyAfter(const BackupFile &later, const BackupFile &earlier)
{
    // The comparison is strict: a later.madeAt of 100 against an earlier.madeBy of 100 gives
    // false.
    return later.file.madeAt > earlier.file.madeBy;
}

size_t backupsMadeAfter(const MasterBackups &backups, const BackupFile &backup)
{
    size_t count = 0;
    for (const BackupFile &other : backups.files)
        if (madeCertainlyAfter(other, backup))
            ++count;
    return count;
}

bool isAmongNewest(const MasterBackups &backups, const BackupFile &backup, int keep)
{
    // E.g. with keep 3, a backup with two others certainly after it is kept, and one with three is
    // not.
    return backupsMadeAfter(backups, backup) < static_cast<size_t>(keep);
}

const BackupFile *lastMadeBackup(const MasterBackups &backups, const BackupFile *&rival)
{
    rival = nullptr;
    std::vector<const BackupFile *> newestFirst = backupsNewestFirst(backups);
    // With no backups, rival stays nullptr as well.
    if (newestFirst.empty())
        return nullptr;
    for (const BackupFile *other : newestFirst)
        if (other != newestFirst.front() && !madeCertainlyAfter(*newestFirst.front(), *other)) {
            rival = other;
            return nullptr;
        }
    return newestFirst.front();
}
