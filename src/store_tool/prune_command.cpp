// kestrum-store prune --keep K [--dry-run]: removes all but the newest K backups of the master
// store, saying what it removes; with --dry-run it only says.
#include "store_tool/backup_list.h"
#include "store_tool/master_store.h"
#include "store_tool/subcommands.h"
#include "store_tool/tool_output.h"
#include "store_tool/value_text.h"

#include <algorithm>

namespace
{

// Joins the backup numbers in the order given, comma-separated, so a newest-first list of 9 and 8
// reads "9, 8".
std::string numbersText(const std::vector<const BackupFile *> &backups)
{
    std::string text;
    for (const BackupFile *backup : backups) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(backup->number);
    }
    // An empty list, such as with --keep 0 or when there are no backups, prints as "none" rather
    // than an empty string.
    return text.empty() ? "none" : text;
}

std::string backupsCounted(size_t count)
{
    return countedText(static_cast<long long>(count), "backup", "backups");
}

// Removes the backups (or, on a dry run, only names them), each on a line of its own; the
// failures, joined, into `failures`.
void removeBackups(const std::vector<const BackupFile *> &doomed, bool dryRun, size_t &removed,
                   std::string &failures)
{
    for (const BackupFile *backup : doomed) {
        std::string line = dryRun ? "Would remove backup " : "Removed backup ";
        line.append(std::to_string(backup->number)).append(": ").append(visibleText(backup->path));
        std::string error;
        // On a dry run no file is touched, yet each backup still counts in `removed`, so the
        // summary can say how many would go.
        if (dryRun || removeFile(backup->path, error)) {
            printText(line.append("\n"));
            ++removed;
            continue;
        }
        // Each failure reads "backup N (path): error", and failures are separated by "; ".
        if (!failures.empty())
            failures += "; ";
        failures.append("backup ").append(std::to_string(backup->number)).append(" (");
        failures.append(backup->path).append("): ").append(error);
    }
}

} // namespace

int runPrune(const StoreToolCommand &command)
{
    MasterStoreSearch master;
    if (!findMasterStorePath(master))
        return exitFailure;
    MasterBackups backups;
    std::string error;
    if (!listMasterBackups(master.path, backups, error))
        return failWith(error);
    std::vector<const BackupFile *> newestFirst = backupsNewestFirst(backups);
    // Clamps K to the number of backups: with 3 backups and --keep 5, `keep` is 3 and nothing is
    // doomed.
    size_t keep = std::min(newestFirst.size(), static_cast<size_t>(command.keep));
    std::vector<const BackupFile *> kept(newestFirst.begin(), newestFirst.begin() + keep);
    std::vector<const BackupFile *> doomed(newestFirst.begin() + keep, newestFirst.end());
    // Removal goes in ascending number, oldest first. For example, newest-first 9, 8, 7, 5, 2 with
    // K = 2 keeps 9 and 8 and removes 2, 5, then 7.
    std::sort(doomed.begin(), doomed.end(),
              [](const BackupFile *a, const BackupFile *b) { return a->number < b->number; });

    std::string text = "Backups of the master store ";
    text.append(visibleText(master.path)).append(" in ").append(visibleText(backups.folder));
    text.append(": ").append(std::to_string(newestFirst.size())).append("\n");
    // Shows the K that was asked for, not the clamped count.
    text.append("Keeping the newest ").append(std::to_string(command.keep)).append(": ");
    printText(text.append(numbersText(kept)).append("\n"));
    size_t removed = 0;
    std::string failures;
    removeBackups(doomed, command.dryRun, removed, failures);
    if (doomed.empty())
        printText("No backup to remove.\n");
    else if (command.dryRun)
        printText(backupsCounted(removed).append(" would be removed; nothing was removed "
                                                 "(--dry-run).\n"));
    else
        printText(backupsCounted(removed).append(" removed.\n"));
    // The summary is printed before the error. With 3 doomed and 2 removed, the message is "could
    // not remove 1 backup: …" and the exit status is a failure.
    if (!failures.empty())
        return failWith(
            std::string("could not remove ").append(backupsCounted(doomed.size() - removed)) +
            ": " + failures);
    return exitSuccess;
}
