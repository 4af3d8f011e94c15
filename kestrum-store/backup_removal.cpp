#include "backup_removal.h"

#include "station/numbered_backups.h"

#include <algorithm>

// Why two prunes and any number of kestrum runs together never remove a backup they should keep:
//
// Order all backup files that ever exist by the time each was made, then by number (the order
// of backupsNewestFirst). A file's place in that order never changes while it exists, since a
// backup is never written again. A prune removes a file F only when its own listing, taken just
// before, held at least `keep` files that come after F in that order, and only when the file it
// then takes away under F's name is F itself (compared by file identity, not by name: a kestrum
// run may give F's freed number to its new backup at any moment).
//
// (When the `keep` files that the listing kept are all there still, unchanged, they are that many
// after F, and the prune need not list the folder again.)
//
// So none of the newest `keep` files, among all that exist now or existed before, is removed by
// any prune: removing one needs `keep` files after it, and there are fewer. The files that come
// after any file F can only be removed after at least `keep` others come after them in turn, so
// the newest `keep` always remain; a backup made after a listing is never in that listing and
// is never touched by that prune. A prune told to keep more than another may see a few of its
// newest go by the other's hand: the other was told to keep fewer.
//
// The file is first renamed aside, to a name of this process's that is no backup's; its identity
// is checked under that name, where no other program looks for it, and only then removed. A file
// that is not the one listed goes back to its name (or, if a backup took that name meanwhile, to
// the first free backup number), so nothing a prune did not judge old is lost.

namespace
{

// A file's number alone does not tell: a file system may give the number of a file just removed
// to the next file made (ext4 does so at once, and Wine's file index is that number). A backup is
// never written again, so its size and the times it was made and written tell it from a later
// file.
bool isSameFile(const HostFile &a, const HostFile &b)
{
    return a.exists && b.exists && a.identity == b.identity && a.madeAt == b.madeAt;
}

// Whether the backups kept at the listing, all newer than any it judged old, are there still,
// the same files: then a backup judged old is old still. This is the usual case, and needs a look
// at those few files only, not at the whole folder.
bool keptStillThere(const std::vector<const BackupFile *> &kept)
{
    for (const BackupFile *backup : kept) {
        HostFile now;
        std::string ignored;
        if (!inspectFile(backup->path, now, ignored) || !isSameFile(now, backup->file))
            return false;
    }
    return true;
}

// The listing of now, checked for the file: gone, replaced by another, among the newest `keep`,
// or old still.
BackupRemoval judgeAgain(const char *cfgStorePath, const BackupFile &backup, int keep,
                         std::string &error)
{
    MasterBackups now;
    if (!listMasterBackups(cfgStorePath, now, error))
        return BackupRemoval::failed;
    const BackupFile *atName = findBackup(now, backup.number);
    if (atName == nullptr)
        return BackupRemoval::goneMeanwhile;
    if (!isSameFile(atName->file, backup.file))
        return BackupRemoval::replacedMeanwhile;
    std::vector<const BackupFile *> newestFirst = backupsNewestFirst(now);
    size_t newest = std::min(newestFirst.size(), static_cast<size_t>(keep));
    for (size_t i = 0; i < newest; ++i)
        if (isSameFile(newestFirst[i]->file, backup.file))
            return BackupRemoval::amongNewest;
    return BackupRemoval::removed;
}

std::string asidePath(const BackupFile &backup)
{
    std::string path = backup.path;
    return path.append(".pruning-").append(std::to_string(currentProcessId()));
}

// Gives the file set aside its name again, or the first free backup number if that name is
// taken; the path it has then.
bool putBack(const char *cfgStorePath, const std::string &aside, const BackupFile &backup,
             std::string &path, std::string &error)
{
    char folder[cfgStorePathSize];
    char numbered[cfgStorePathSize];
    path = backup.path;
    bool numbersAtHand = formBackupFolder(folder, cfgStorePath);
    for (int number = 1; number > 0; ++number) {
        RenameOutcome outcome = renameWithoutReplacing(aside, path, error);
        if (outcome == RenameOutcome::renamed)
            return true;
        if (outcome != RenameOutcome::targetExists)
            break;
        if (!numbersAtHand || !formBackupPath(numbered, folder, number))
            break;
        path = numbered;
    }
    error = "it is left as " + aside + (error.empty() ? "" : ": " + error);
    return false;
}

RemovalResult resultOf(BackupRemoval outcome, const std::string &error)
{
    RemovalResult result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

} // namespace

RemovalResult removeOldBackup(const char *cfgStorePath, const BackupFile &backup,
                              const std::vector<const BackupFile *> &kept, int keep)
{
    std::string error;
    BackupRemoval judged = keptStillThere(kept) ? BackupRemoval::removed
                                                : judgeAgain(cfgStorePath, backup, keep, error);
    if (judged != BackupRemoval::removed)
        return resultOf(judged, error);
    std::string aside = asidePath(backup);
    switch (renameWithoutReplacing(backup.path, aside, error)) {
    case RenameOutcome::renamed:
        break;
    case RenameOutcome::sourceMissing:
        return resultOf(BackupRemoval::goneMeanwhile, "");
    case RenameOutcome::targetExists:
        return resultOf(BackupRemoval::failed, "the name " + aside + " is taken");
    case RenameOutcome::failed:
        return resultOf(BackupRemoval::failed, error);
    }
    HostFile setAside;
    if (!inspectFile(aside, setAside, error))
        return resultOf(BackupRemoval::failed, error);
    if (isSameFile(setAside, backup.file)) {
        if (removeFile(aside, error))
            return resultOf(BackupRemoval::removed, "");
        std::string ignored;
        putBack(cfgStorePath, aside, backup, ignored, ignored);
        return resultOf(BackupRemoval::failed, error);
    }
    RemovalResult result;
    result.outcome = BackupRemoval::replacedMeanwhile;
    if (!putBack(cfgStorePath, aside, backup, result.otherFilePath, result.error))
        result.outcome = BackupRemoval::failed;
    return result;
}
