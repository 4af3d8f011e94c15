#include "backup_removal.h"

#include "station/numbered_backups.h"
#include "value_text.h"

#include <algorithm>
#include <cstring>

// Why two prunes and any number of kestrum runs together never remove a backup they should keep:
//
// Order all backup files that ever exist by when each was made. The file times show only part of
// that order (madeCertainlyAfter: equal times, or a time a file was given from one removed before
// it, tell nothing), and what they show never changes while a file exists, since a backup is
// never written again. A prune removes a file F only when its own listing, taken just before,
// held at least `keep` files certainly made after F, and only when the file it
// then takes away under F's name is F itself (compared by file identity, not by name: a kestrum
// run may give F's freed number to its new backup at any moment).
//
// (When `keep` files that the listing kept, made after F, are all there still, unchanged, the
// prune need not list the folder again.)
//
// So none of the newest `keep` files, among all that exist now or existed before, is removed by
// any prune: removing one needs `keep` files made after it, and there are fewer. The files that
// come after any file F can only be removed after at least `keep` others come after them in turn,
// so the newest `keep` always remain; a backup made after a listing is never in that listing and is
// never touched by that prune. A prune told to keep more than another may see a few of its newest
// go by the other's hand: the other was told to keep fewer.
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

// Whether at least `keep` backups kept at the listing were certainly made after the one judged
// old and are there still, the same files: then it is old still. This is the usual case, and
// needs a look at those few files only, not at the whole folder.
bool keptStillThere(const std::vector<const BackupFile *> &kept, const BackupFile &old, int keep)
{
    size_t madeAfter = 0;
    for (const BackupFile *backup : kept)
        if (madeCertainlyAfter(*backup, old))
            ++madeAfter;
    if (madeAfter < static_cast<size_t>(keep))
        return false;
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
    return isAmongNewest(now, *atName, keep) ? BackupRemoval::amongNewest : BackupRemoval::removed;
}

const char *const asideMark = ".pruning-";

std::string asidePath(const BackupFile &backup)
{
    std::string path = backup.path;
    return path.append(asideMark).append(std::to_string(currentProcessId()));
}

// The backup and the process id of a name that a prune gave a backup it set aside; false for any
// other name.
bool readAsideName(const std::string &name, int &number, unsigned long &processId)
{
    size_t mark = name.rfind(asideMark);
    if (mark == std::string::npos)
        return false;
    std::string digits = name.substr(mark + std::strlen(asideMark));
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long long id = 0;
    for (char digit : digits)
        id = id * 10 + static_cast<unsigned>(digit - '0');
    if (id > 0xFFFFFFFFull)
        return false;
    processId = static_cast<unsigned long>(id);
    number = backupNumberOfName(name.substr(0, mark).c_str(), fileNamesIgnoreCase);
    return number > 0;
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

RemovalResult setAsideAndRemove(const char *cfgStorePath, const BackupFile &backup)
{
    std::string error;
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

} // namespace

RemovalResult removeOldBackup(const char *cfgStorePath, const BackupFile &backup,
                              const std::vector<const BackupFile *> &kept, int keep)
{
    std::string error;
    BackupRemoval judged = keptStillThere(kept, backup, keep)
                               ? BackupRemoval::removed
                               : judgeAgain(cfgStorePath, backup, keep, error);
    if (judged != BackupRemoval::removed)
        return resultOf(judged, error);
    long long hold = holdForRemoval(backup.path);
    if (hold < 0)
        return resultOf(BackupRemoval::goneMeanwhile, "");
    RemovalResult result = setAsideAndRemove(cfgStorePath, backup);
    letGoOf(hold);
    return result;
}

std::vector<std::string> putBackLeftBehind(const char *cfgStorePath, const std::string &folder)
{
    std::vector<std::string> names;
    std::vector<std::string> lines;
    std::string error;
    if (!listFolderNames(folder, names, error))
        return lines;
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        BackupFile backup;
        unsigned long processId = 0;
        std::string aside = pathInFolder(folder, name);
        if (!readAsideName(name, backup.number, processId) || !isLeftBehind(aside, processId))
            continue;
        backup.path = pathInFolder(folder, name.substr(0, name.rfind(asideMark)));
        std::string path;
        std::string line;
        HostFile stillAside;
        if (putBack(cfgStorePath, aside, backup, path, error))
            line.append("Put back ").append(visibleText(path));
        else if (inspectFile(aside, stillAside, error) && !stillAside.exists)
            continue; // another prune put it back first
        else
            line.append("Could not put back ").append(visibleText(aside));
        line.append(": a prune that was cut short had set it aside");
        if (path != backup.path && !path.empty())
            line.append(" (its name ").append(visibleText(backup.path)).append(" is taken)");
        lines.push_back(line.append("\n"));
    }
    return lines;
}
