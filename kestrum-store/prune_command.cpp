// kestrum-store prune --keep K [--dry-run]: removes all but the newest K backups of the master
// store, saying what it removes; with --dry-run it only says. With --json it says it in one JSON
// document.
#include "backup_list.h"
#include "backup_removal.h"
#include "command_line.h"
#include "host_files.h"
#include "json_output.h"
#include "master_store.h"
#include "subcommands.h"
#include "tool_output.h"
#include "value_text.h"

#include <algorithm>

namespace
{

// Joins the backups' numbers with ", " in the order given, so the numbers 7 and 5 read "7, 5"; an
// empty list reads "none" rather than an empty string.
std::string numbersText(const std::vector<const BackupFile *> &backups)
{
    std::string text;
    for (const BackupFile *backup : backups) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(backup->number);
    }
    return text.empty() ? "none" : text;
}

// Passes the count to countedText, which chooses between the singular and plural word, so 1 gives
// the "backup" form and 2 the "backups" form.
std::string backupsCounted(size_t count)
{
    return countedText(static_cast<long long>(count), "backup", "backups");
}

// The line that says what became of a backup judged old; empty for a failure.
std::string removalLine(const BackupFile &backup, const RemovalResult &result, int keep)
{
    std::string line;
    std::string numberAndPath = std::to_string(backup.number);
    numberAndPath.append(": ").append(visibleText(backup.path));
    switch (result.outcome) {
    case BackupRemoval::removed:
        line.append("Removed backup ").append(numberAndPath);
        break;
    case BackupRemoval::goneMeanwhile:
        line.append("Backup ")
            .append(numberAndPath)
            .append(" was removed meanwhile by another program");
        break;
    case BackupRemoval::replacedMeanwhile:
        line.append("Kept backup ")
            .append(numberAndPath)
            .append(": a newer backup took its name meanwhile");
        // The new file's path is added only when it is known and differs from the backup's own
        // path, where it would add nothing.
        if (!result.otherFilePath.empty() && result.otherFilePath != backup.path)
            line.append(" (it is now ").append(visibleText(result.otherFilePath)).append(")");
        break;
    case BackupRemoval::amongNewest:
        line.append("Kept backup ")
            .append(numberAndPath)
            .append(
                ": other programs removed newer backups meanwhile; it is now among the newest ");
        line.append(std::to_string(keep));
        break;
    // A failure gets no line of its own here: removeBackups gathers it into tally.failures, and
    // runPrune reports it at the end.
    case BackupRemoval::failed:
        return line;
    }
    return line.append("\n");
}

// The state removeBackups builds and runPrune reads. `removed` counts real removals, or on a dry
// run those that would happen. `failed` and `failures` make up the final error. `outcomes` is
// filled only with --json.
struct PruneTally {
    size_t removed = 0;
    size_t failed = 0;
    std::string failures; // joined
    Json outcomes = Json::array();
};

// Gives each outcome its key in the JSON document. `failed` breaks out of the switch into the
// closing return, so every enum value yields a string.
const char *outcomeKey(BackupRemoval outcome)
{
    switch (outcome) {
    case BackupRemoval::removed:
        return "removed";
    case BackupRemoval::goneMeanwhile:
        return "removedMeanwhile";
    case BackupRemoval::replacedMeanwhile:
        return "replacedMeanwhile";
    case BackupRemoval::amongNewest:
        return "amongNewest";
    case BackupRemoval::failed:
        break;
    }
    return "failed";
}

// `nowAt` is added only for a backup whose name was taken, when the new file is known, and `error`
// only for a failure.
Json outcomeJson(const BackupFile &backup, const RemovalResult &result)
{
    Json item = {{"number", backup.number},
                 {"path", jsonText(backup.path)},
                 {"outcome", outcomeKey(result.outcome)}};
    if (result.outcome == BackupRemoval::replacedMeanwhile && !result.otherFilePath.empty())
        item["nowAt"] = jsonText(result.otherFilePath);
    if (result.outcome == BackupRemoval::failed)
        item["error"] = jsonText(result.error);
    return item;
}

// Removes the backups (or, on a dry run, only names them), each on a line of its own (or in
// tally.outcomes for the JSON document).
void removeBackups(const char *cfgStorePath, const std::vector<const BackupFile *> &doomed,
                   const std::vector<const BackupFile *> &kept, const StoreToolCommand &command,
                   PruneTally &tally)
{
    // `doomed` arrives sorted by ascending backup number, so lines and JSON items follow that
    // order.
    for (const BackupFile *backup : doomed) {
        if (command.dryRun) {
            std::string line = "Would remove backup ";
            line.append(std::to_string(backup->number)).append(": ");
            if (command.json)
                tally.outcomes.push_back({{"number", backup->number},
                                          {"path", jsonText(backup->path)},
                                          {"outcome", "wouldBeRemoved"}});
            else
                printText(line.append(visibleText(backup->path)).append("\n"));
            // A dry run counts each named backup as removed, so printEnd can say how many would
            // go.
            ++tally.removed;
            continue;
        }
        // removeOldBackup is given the kept backups and `keep` so it can tell whether a backup is
        // still old enough to remove when it comes to it.
        RemovalResult result = removeOldBackup(cfgStorePath, *backup, kept, command.keep);
        if (command.json)
            tally.outcomes.push_back(outcomeJson(*backup, result));
        // Only an actual removal counts. goneMeanwhile, replacedMeanwhile and amongNewest count
        // neither as removed nor as failed.
        if (result.outcome == BackupRemoval::removed)
            ++tally.removed;
        if (result.outcome != BackupRemoval::failed) {
            if (!command.json)
                printText(removalLine(*backup, result, command.keep));
            continue;
        }
        ++tally.failed;
        if (!tally.failures.empty())
            tally.failures += "; ";
        tally.failures.append("backup ").append(std::to_string(backup->number)).append(" (");
        // Failures are joined with "; ", each as "backup 3 (<path>): <error>".
        tally.failures.append(backup->path).append("): ").append(result.error);
    }
}

Json numbersJson(const std::vector<const BackupFile *> &backups)
{
    Json numbers = Json::array();
    for (const BackupFile *backup : backups)
        numbers.push_back(backup->number);
    return numbers;
}

// What a prune cut short had left aside and this one put back, a line each.
Json putBackJson(const std::vector<std::string> &lines)
{
    Json texts = Json::array();
    for (const std::string &line : lines)
        texts.push_back(jsonText(line.substr(0, line.find_last_not_of('\n') + 1)));
    return texts;
}

// `newest` are the newest `keep`; `undecided` are kept too, as the file times cannot place them.
void printSummary(const MasterStoreSearch &master, const MasterBackups &backups,
                  const std::vector<const BackupFile *> &newest,
                  const std::vector<const BackupFile *> &undecided, size_t listed, int keep)
{
    // Text mode only. `listed` counts every backup found, including the ones about to be removed.
    std::string text = "Backups of the master store ";
    text.append(visibleText(master.path)).append(" in ").append(visibleText(backups.folder));
    text.append(": ").append(std::to_string(listed)).append("\n");
    text.append("Keeping the newest ").append(std::to_string(keep)).append(": ");
    printText(text.append(numbersText(newest)).append("\n"));
    // The undecided backups are kept beyond the newest `keep`. The verb agrees with their count:
    // one gives "it was", more give "they were".
    if (!undecided.empty())
        printText(std::string("Also keeping ")
                      .append(numbersText(undecided))
                      .append(": the file times cannot tell whether ")
                      .append(undecided.size() == 1 ? "it was" : "they were")
                      .append(" made before the newest ")
                      .append(std::to_string(keep))
                      .append("\n"));
}

void printEnd(const std::vector<const BackupFile *> &doomed, const StoreToolCommand &command,
              const PruneTally &tally)
{
    // When there is nothing to remove, this line is printed even on a dry run, and neither count
    // is given.
    if (doomed.empty())
        printText("No backup to remove.\n");
    else if (command.dryRun)
        printText(backupsCounted(tally.removed)
                      .append(" would be removed; nothing was removed "
                              "(--dry-run).\n"));
    else
        printText(backupsCounted(tally.removed).append(" removed.\n"));
}

// A removal (or a backup put back) is on disk only once the folder's names are: without this
// flush a power cut after "removed." could bring a removed backup back. Empty when it is done;
// otherwise what the prune must say instead of success.
std::string flushBackupFolder(const MasterBackups &backups, const PruneTally &tally,
                              const std::vector<std::string> &putBack)
{
    std::string error;
    // The flush is skipped when nothing was removed or put back. Dry runs never reach this, so
    // `removed` counts only real removals. For example, 0 removed with 1 put back still flushes.
    if (tally.removed + putBack.size() == 0 || flushFolder(backups.folder, error))
        return "";
    return "the folder of the backups, " + backups.folder + ", could not be flushed to disk (" +
           error + "): a power loss may bring back what this prune removed or put back";
}

} // namespace

int runPrune(const StoreToolCommand &command, const LibraryBinding & /*unbound*/)
{
    MasterStoreSearch master;
    // findMasterOrItsFolder is left to report why it failed; here only the exit status is
    // returned.
    if (!findMasterOrItsFolder(master))
        return exitFailure;
    MasterBackups backups;
    std::string error;
    if (!listMasterBackups(master.path, backups, error))
        return failWith(error);
    std::vector<std::string> putBack;
    // Leftovers of a prune that was cut short are put back only on a real run. The list is then
    // read again, because the put-back files change which backups exist and which are newest.
    if (!command.dryRun) {
        putBack = putBackLeftBehind(master.path, backups.folder);
        for (const std::string &line : putBack)
            if (!command.json)
                printText(line);
        if (!putBack.empty() && !listMasterBackups(master.path, backups, error))
            return failWith(error);
    }
    std::vector<const BackupFile *> newestFirst = backupsNewestFirst(backups);
    std::vector<const BackupFile *> kept;
    std::vector<const BackupFile *> doomed;
    // Each backup lands in `kept` or `doomed` by isAmongNewest; `kept` stays newest first.
    for (const BackupFile *backup : newestFirst)
        (isAmongNewest(backups, *backup, command.keep) ? kept : doomed).push_back(backup);
    // Sorting by ascending number orders the removals and their lines, whatever order the file
    // times gave.
    std::sort(doomed.begin(), doomed.end(),
              [](const BackupFile *a, const BackupFile *b) { return a->number < b->number; });
    // The first min(kept, keep) of `kept` are the newest, and the rest are kept only because their
    // times cannot be placed. With keep 3 and 5 kept, that gives 3 newest and 2 undecided.
    size_t newestCount = std::min(kept.size(), static_cast<size_t>(command.keep));
    std::vector<const BackupFile *> newest(kept.begin(), kept.begin() + newestCount);
    std::vector<const BackupFile *> undecided(kept.begin() + newestCount, kept.end());

    if (!command.json)
        printSummary(master, backups, newest, undecided, newestFirst.size(), command.keep);
    PruneTally tally;
    removeBackups(master.path, doomed, kept, command, tally);
    // A dry run changed nothing, so there is nothing to flush.
    std::string notDurable = command.dryRun ? "" : flushBackupFolder(backups, tally, putBack);
    // The JSON document is printed once, after every removal has been tried. putBack and
    // notDurable appear only when they are not empty.
    if (command.json) {
        Json document = {{"masterStore", jsonText(master.path)},
                         {"folder", jsonText(backups.folder)},
                         {"backups", newestFirst.size()},
                         {"keep", command.keep},
                         {"dryRun", command.dryRun},
                         {"kept", numbersJson(kept)},
                         {"pruned", tally.outcomes}};
        if (!putBack.empty())
            document["putBack"] = putBackJson(putBack);
        if (!notDurable.empty())
            document["notDurable"] = jsonText(notDurable);
        printJson(document);
    } else
        printEnd(doomed, command, tally);
    // Any failed removal fails the run. The flush error, if there is one, is added to the same
    // message so that both are told.
    if (tally.failed > 0)
        return failWith(std::string("could not remove ")
                            .append(backupsCounted(tally.failed))
                            .append(": ")
                            .append(tally.failures)
                            .append(notDurable.empty() ? "" : "; " + notDurable));
    // With no failed removal, the run succeeds only when the folder flush worked or was not
    // needed.
    return notDurable.empty() ? exitSuccess : failWith(notDurable);
}
