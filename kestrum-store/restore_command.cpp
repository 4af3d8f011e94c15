// kestrum-store restore N: writes backup N's content over the master store.
//
// In this order: backup N must load (else nothing is touched); the user confirms (on a
// terminal, unless --yes); the master store gets a new numbered backup by kestrum's rules (no
// restore without a backup of what it replaces); then backup N's content is saved over the
// master through the library's save (atomic, under its save lock); last, the master is loaded
// again and compared with backup N's content. Backup N itself is only read.
//
// The master must still be the one backed up when it is replaced. Right after the backup the
// master is loaded into a configuration of its own, its bytes are compared with the backup's,
// and that configuration saves it over itself: the library refuses that save when the master
// changed since the load, and the save gives the master a new file, so that the library refuses
// any other program's later save of a master it loaded before. Right before the restore's own
// save the master's bytes are compared once more with what that save wrote. What remains is the
// time the restore's save takes to write and flush the new file (README, kestrum-store(1)).
//
// A lost master is brought back without any such window: the library saves the backup's content
// to a new side file beside it, and the side file takes the master's name by a rename that never
// replaces a file, so that a master another program makes meanwhile is kept. The side file has
// the backup's owner, group, mode and access control list before it takes the master's name.
//
// Before its save, a restore removes what killed runs left beside the master (their temporary
// and side files) whatever process made them, where that process is gone. Once the backup's
// content is written, the restore has done its work: a comparison that cannot be made afterwards
// is told, not reported as a failure.
#include "command_line.h"
#include "file_fingerprint.h"
#include "host_files.h"
#include "json_output.h"
#include "master_side_files.h"
#include "master_store.h"
#include "other_content.h"
#include "store_choice.h"
#include "store_diff.h"
#include "subcommands.h"
#include "tool_output.h"
#include "value_text.h"

#include "store/store_reading.h"

#include "station/numbered_backups.h"

#include "host/side_file_name.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

namespace
{

struct Restore {
    MasterStoreSearch master;
    // The registry names the master and its folder is there, but the file is gone: the backup is
    // brought back as the master, with nothing to back up first.
    bool masterMissing = false;
    StoreChoice backup;
    IviHandle backupConfig = 0;
    StoreContent backupContent;
    IviHandle masterConfig = 0; // the master as it was backed up; 0 when it does not load
    std::string masterError;    // why it does not load
    NumberedBackup masterBackup;
    // The master's bytes at the last look before the restore's save, told by size and hash: a
    // master near the library's limit cannot be held twice in a 32-bit process.
    FileFingerprint masterBytes;
    bool json = false;      // the outcome in one JSON document at the end, not in lines
    long long changes = -1; // what the restore changes in the master; -1 when it does not load
    // The library's error when its save renamed the new file over the master but could not flush
    // the folder: the master holds the backup's content, which a power loss may undo.
    std::string notDurable;
    // A lost master's new file beside it, until it takes the master's name.
    std::string sideFile;
    TakenOver takenOver; // what the side file took over from the backup
    bool restored = false;
    // Why the master could not be compared with the backup once the restore had written it.
    std::string unchecked;
};

// A line of the text output; with --json the document says it at the end instead.
void say(const Restore &restore, const std::string &text)
{
    if (!restore.json)
        printText(text);
}

bool loadBackup(Restore &restore)
{
    std::string error;
    if (loadStore(restore.backup.path, restore.backupConfig, error) &&
        readStoreContent(restore.backupConfig, restore.backupContent, error))
        return true;
    std::string message = "backup ";
    message.append(std::to_string(restore.backup.backupNumber)).append(" (");
    message.append(restore.backup.path).append(") does not load: ").append(error);
    reportFailure(message.append("; nothing was changed"));
    return false;
}

// What the restore changes, as the master is now.
// What differs from store A to store B, both read whole and both files read again for the
// content the library does not show.
bool diffStoreContents(const std::string &pathA, const StoreContent &a, const std::string &pathB,
                       const StoreContent &b, StoreDiff &diff, std::string &error)
{
    diff = diffStores(a, b);
    char failedSide = 'a';
    return diffOtherContent(pathA, pathB, diff, error, failedSide);
}

void sayWhatChanges(Restore &restore)
{
    std::string number = std::to_string(restore.backup.backupNumber);
    std::string text = "Backup " + number + ": ";
    text.append(visibleText(restore.backup.path)).append(", ");
    text.append(countedText(static_cast<long long>(restore.backupContent.modules.size()),
                            "software module", "software modules"))
        .append(".\n");
    StoreContent masterContent;
    std::string error;
    if (restore.masterMissing) {
        text.append("The master store ").append(visibleText(restore.master.path));
        say(restore, text.append(" does not exist: the restore makes it anew with the backup's "
                                 "content.\n"));
        return;
    }
    text.append("Restoring it over the master store ").append(visibleText(restore.master.path));
    StoreDiff diff;
    if (!readStoreFile(restore.master.path, masterContent, error)) {
        text.append(", which does not load (")
            .append(visibleText(error))
            .append("), replaces it.\n");
    } else if (!diffStoreContents(restore.master.path, masterContent, restore.backup.path,
                                  restore.backupContent, diff, error)) {
        text.append(" makes changes that cannot be counted (")
            .append(visibleText(error))
            .append(").\n");
    } else {
        long long count = countDifferences(diff);
        restore.changes = count;
        text.append(" makes ").append(countedText(count, "change", "changes"));
        text.append(" (kestrum-store diff -").append(number).append(" shows them).\n");
    }
    say(restore, text);
}

bool confirmed(const Restore &restore)
{
    std::string number = std::to_string(restore.backup.backupNumber);
    std::string question;
    if (restore.masterMissing)
        question.append("Bring backup ").append(number).append(" back as the master store ");
    else
        question.append("Replace the master store ");
    question.append(visibleText(restore.master.path));
    if (!restore.masterMissing)
        question.append(" with backup ").append(number);
    question.append("? [y/N] ");
    std::fflush(stdout);
    std::fputs(question.c_str(), stderr);
    char answer[64] = "";
    if (std::fgets(answer, sizeof answer, stdin) == nullptr)
        return false;
    std::string word;
    for (const char *c = answer; *c != '\0' && *c != '\n' && *c != '\r'; ++c)
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return word == "y" || word == "yes";
}

bool backUpMaster(Restore &restore)
{
    if (restore.masterMissing) {
        say(restore, "Nothing to back up first: the master store does not exist.\n");
        return true;
    }
    restore.masterBackup = makeNumberedBackup(restore.master.path);
    if (restore.masterBackup.outcome == BackupOutcome::created) {
        std::string text = "Backed up the master store first: ";
        say(restore, text.append(visibleText(restore.masterBackup.path)).append("\n"));
        return true;
    }
    std::string message = "the master store could not be backed up";
    if (restore.masterBackup.outcome == BackupOutcome::copyFailed)
        message.append(" to ").append(restore.masterBackup.path);
    reportFailure(message.append("; nothing was restored"));
    return false;
}

bool changedMeanwhile(const Restore &restore)
{
    std::string message = "the master store was changed by another program meanwhile; nothing "
                          "was restored (";
    reportFailure(message.append(restore.masterBackup.path).append(" holds it as it was)"));
    return false;
}

// A master that was missing is missing still: no other program made one meanwhile.
bool stillMissing(const Restore &restore)
{
    HostFile master;
    std::string error;
    if (!inspectFile(restore.master.path, master, error)) {
        reportFailure("cannot look at the master store: " + error + "; nothing was restored");
        return false;
    }
    if (!master.exists)
        return true;
    std::string message = "the master store was made by another program meanwhile; nothing was "
                          "restored";
    reportFailure(message);
    return false;
}

// Takes the master as it was backed up: loaded (when it loads) and byte for byte the backup.
bool holdMasterAsBackedUp(Restore &restore)
{
    if (restore.masterMissing)
        return stillMissing(restore);
    std::string error;
    if (!loadStore(restore.master.path, restore.masterConfig, restore.masterError))
        restore.masterConfig = 0;
    FileFingerprint backupBytes;
    if (!fingerprintFile(restore.master.path, restore.masterBytes, error) ||
        !fingerprintFile(restore.masterBackup.path, backupBytes, error)) {
        reportFailure("cannot compare the master store with its backup: " + error +
                      "; nothing was restored");
        return false;
    }
    return restore.masterBytes == backupBytes || changedMeanwhile(restore);
}

// The library's save of the master over itself, refused when another program changed it since
// it was loaded; from then on any program's save of a master it loaded before is refused too.
bool renewMaster(Restore &restore)
{
    if (restore.masterConfig == 0)
        return true;
    std::string error;
    if (server.Serialize(restore.masterConfig, restore.master.path) != IVICONFIG_SUCCESS) {
        std::string message = "the master store cannot be replaced: ";
        reportFailure(message.append(libraryError()).append("; nothing was restored"));
        return false;
    }
    if (fingerprintFile(restore.master.path, restore.masterBytes, error))
        return true;
    reportFailure("cannot read the master store: " + error + "; nothing was restored");
    return false;
}

// The last look before the restore's own save: the master is still what this program left.
bool unchangedSinceLastLook(const Restore &restore)
{
    if (restore.masterMissing)
        return stillMissing(restore);
    FileFingerprint bytes;
    std::string error;
    if (!fingerprintFile(restore.master.path, bytes, error)) {
        reportFailure("cannot read the master store: " + error + "; nothing was restored");
        return false;
    }
    return bytes == restore.masterBytes || changedMeanwhile(restore);
}

// The line of a save that did not bring backup N in: why, and what the master holds now.
bool refuseWrite(const Restore &restore, IviStatus status, const std::string &cause)
{
    std::string message = "backup ";
    message.append(std::to_string(restore.backup.backupNumber));
    message.append(" could not be written over the master store: ").append(cause);
    if (restore.masterMissing)
        message.append(status == IVICONFIG_ERROR_FILE_CHANGED
                           ? "; nothing was restored: another program made the master store "
                             "meanwhile, and it keeps that program's content"
                           : "; the master store is still missing");
    else if (status == IVICONFIG_ERROR_FILE_CHANGED)
        message.append("; nothing was restored: the master store keeps that program's change, and ")
            .append(restore.masterBackup.path)
            .append(" holds it as it was before");
    else
        message.append("; the master store holds what it held (as ")
            .append(restore.masterBackup.path)
            .append(" does)");
    reportFailure(message);
    return false;
}

bool replaceMaster(Restore &restore)
{
    IviStatus status = server.Serialize(restore.backupConfig, restore.master.path);
    if (status == IVICONFIG_SUCCESS)
        return true;
    // The master was replaced: what it holds now is for the comparison to tell.
    if (status == IVICONFIG_ERROR_NOT_DURABLE) {
        restore.notDurable = libraryError();
        return true;
    }
    return refuseWrite(restore, status, libraryError());
}

// The save of a lost master is the library's save to a side file and a rename; it tells its
// outcome in the library's words for a save to the master itself, so that it reads as before.
std::string madeMeanwhileText(const Restore &restore)
{
    std::string text = "IviConfig_Serialize: '";
    return text.append(restore.master.path)
        .append("' was made by another program while it was being saved");
}

std::string notDurableText(const Restore &restore, const std::string &reason)
{
    std::string text = "IviConfig_Serialize: '";
    return text.append(restore.master.path)
        .append("' now holds the new content, but its folder could not be flushed to disk (")
        .append(reason)
        .append("): a power loss may undo the change");
}

// Why the library could not flush the side file's folder: the system's reason within its text,
// or the whole text where a library words it otherwise.
std::string flushFailureOf(const std::string &libraryText)
{
    const std::string before = "flushed to disk (";
    const std::string after = "): a power loss";
    size_t start = libraryText.find(before);
    size_t end = libraryText.rfind(after);
    if (start == std::string::npos || end == std::string::npos || end < start + before.size())
        return libraryText;
    start += before.size();
    return libraryText.substr(start, end - start);
}

// A new file beside the master, "."<master's name>"."<process id>"."<count>".restore", that no
// file had, with what it takes over from the backup: no other program uses such names, and the
// library's save to it then gives its new file the same. A clean-up by another run may remove
// it before the save (it is held only from the save on): the hold then gives the saved file
// what it takes over again.
bool makeSideFile(Restore &restore, std::string &error)
{
    std::string path = restore.master.path;
    size_t nameStart = path.find_last_of("\\/") + 1;
    std::string prefix = restoreSideFilePrefix(path.substr(nameStart));
    for (std::uint64_t count = 1; count <= 100; ++count) {
        restore.sideFile =
            path.substr(0, nameStart) +
            numberedSideFile(prefix, currentProcessId(), count, restoreSideFileSuffix);
        switch (makeFileLike(restore.sideFile, restore.backup.path, restore.takenOver, error)) {
        case NewFileOutcome::made:
            return true;
        case NewFileOutcome::nameTaken:
            continue;
        case NewFileOutcome::failed:
            return false;
        }
    }
    error = "every name tried is taken";
    return false;
}

// A failed restore of a lost master leaves no side file behind.
bool refuseWriteWithoutSideFile(const Restore &restore, IviStatus status, std::string cause)
{
    std::string error;
    HostFile file;
    if (inspectFile(restore.sideFile, file, error) && file.exists &&
        !removeFile(restore.sideFile, error))
        cause.append(" (")
            .append(restore.sideFile)
            .append(" could not be removed: ")
            .append(error)
            .append(")");
    return refuseWrite(restore, status, cause);
}

// A lost master: the library saves the backup's content to a new side file in the master's
// folder, which then takes the master's name only where no file has it, so that a master another
// program makes at any moment before that rename is kept. The folder is flushed after the rename.
// When the library could not flush the side file's folder, the verdict stays that the master may
// not survive a power loss: a later flush that succeeds does not prove the earlier one's names
// reached the disk.
bool bringBackLostMaster(Restore &restore)
{
    std::string error;
    if (!makeSideFile(restore, error)) {
        reportFailure("no new file can be made beside the master store: " + error +
                      "; the master store is still missing");
        return false;
    }
    IviStatus status = server.Serialize(restore.backupConfig, restore.sideFile.c_str());
    std::string flushFailure;
    if (status == IVICONFIG_ERROR_NOT_DURABLE)
        flushFailure = flushFailureOf(libraryError());
    else if (status != IVICONFIG_SUCCESS)
        return refuseWriteWithoutSideFile(restore, status, libraryError());
    long long hold = holdFileLike(restore.sideFile, restore.backup.path, restore.takenOver, error);
    if (hold < 0)
        return refuseWriteWithoutSideFile(restore, IVICONFIG_ERROR_FILE_WRITE,
                                          "cannot hold " + restore.sideFile + ": " + error);
    RenameOutcome renamed = renameWithoutReplacing(restore.sideFile, restore.master.path, error);
    letGoOf(hold);
    switch (renamed) {
    case RenameOutcome::renamed:
        break;
    case RenameOutcome::targetExists:
        return refuseWriteWithoutSideFile(restore, IVICONFIG_ERROR_FILE_CHANGED,
                                          madeMeanwhileText(restore));
    case RenameOutcome::sourceMissing:
        return refuseWrite(restore, IVICONFIG_ERROR_FILE_WRITE,
                           restore.sideFile + " was removed by another program before it could "
                                              "take the master store's name");
    case RenameOutcome::failed:
        return refuseWriteWithoutSideFile(restore, IVICONFIG_ERROR_FILE_WRITE,
                                          "cannot give " + restore.sideFile +
                                              " the master store's name: " + error);
    }
    std::string folder = restore.master.path;
    folder.erase(folder.find_last_of("\\/") + 1);
    if (!flushFolder(folder, error) && flushFailure.empty())
        flushFailure = error;
    if (!flushFailure.empty())
        restore.notDurable = notDurableText(restore, flushFailure);
    return true;
}

bool writeBackup(Restore &restore)
{
    removeLeftBehindSideFiles(restore.master.path);
    return restore.masterMissing ? bringBackLostMaster(restore) : replaceMaster(restore);
}

// The master holds the backup's content, but its folder could not be flushed to disk.
bool reportNotDurable(const Restore &restore)
{
    std::string number = std::to_string(restore.backup.backupNumber);
    std::string message =
        restore.masterMissing
            ? "the master store was made anew with backup " + number + "'s content"
            : "the master store holds backup " + number + "'s content now";
    message.append(", but it may not survive a power loss: ").append(restore.notDurable);
    if (!restore.masterMissing)
        message.append("; what it held before is ").append(restore.masterBackup.path);
    reportFailure(message);
    return false;
}

// What a lost master brought back could not take over from the backup, where this user may not
// give it the backup's owner and group.
void sayOwnerNotTakenOver(const Restore &restore)
{
    const TakenOver &taken = restore.takenOver;
    if (!restore.masterMissing || taken.ownerAndGroup)
        return;
    std::string text = "Backup ";
    text.append(std::to_string(restore.backup.backupNumber)).append(" belongs to ");
    text.append(taken.modelOwner).append(", which this user may not give the master store: it ");
    text.append("belongs to ").append(taken.madeOwner).append(", with mode ");
    say(restore, text.append(taken.madeMode).append(", open to no more users than the backup.\n"));
}

// The backup's content is in the master: whatever the comparison finds out, the restore is done.
bool sayRestored(Restore &restore)
{
    restore.restored = true;
    if (!restore.notDurable.empty()) {
        sayOwnerNotTakenOver(restore);
        return reportNotDurable(restore);
    }
    std::string text = "Restored backup ";
    text.append(std::to_string(restore.backup.backupNumber));
    if (restore.unchecked.empty())
        text.append(": the master store holds its content.\n");
    else
        text.append(": its content was written to the master store, but ")
            .append(visibleText(restore.unchecked))
            .append(".\n");
    say(restore, text);
    sayOwnerNotTakenOver(restore);
    return true;
}

bool verifyMaster(Restore &restore)
{
    StoreContent written;
    std::string error;
    std::string number = std::to_string(restore.backup.backupNumber);
    StoreDiff diff;
    if (!readStoreFile(restore.master.path, written, error)) {
        restore.unchecked = "the master store could not be read back to compare it with the "
                            "backup (" +
                            error + ")";
        return sayRestored(restore);
    }
    if (!diffStoreContents(restore.backup.path, restore.backupContent, restore.master.path, written,
                           diff, error)) {
        restore.unchecked =
            "the master store could not be compared with the backup afterwards (" + error + ")";
        return sayRestored(restore);
    }
    long long count = countDifferences(diff);
    if (count != 0) {
        std::string message = "after the restore the master store differs from backup ";
        message.append(number).append(" in ").append(
            countedText(count, "difference", "differences"));
        message.append(" (another program may have written it meanwhile)");
        if (!restore.masterMissing)
            message.append("; what it held before is ").append(restore.masterBackup.path);
        reportFailure(message);
        return false;
    }
    return sayRestored(restore);
}

Json restoreJson(const Restore &restore)
{
    Json backup = {{"number", restore.backup.backupNumber},
                   {"path", jsonText(restore.backup.path)},
                   {"softwareModules", restore.backupContent.modules.size()}};
    Json document = {{"masterStore", jsonText(restore.master.path)},
                     {"masterExisted", !restore.masterMissing},
                     {"backup", backup}};
    if (restore.changes >= 0)
        document["changes"] = restore.changes;
    else
        document["changes"] = nullptr;
    if (restore.masterBackup.outcome == BackupOutcome::created)
        document["masterBackup"] = jsonText(restore.masterBackup.path);
    else
        document["masterBackup"] = nullptr;
    document["restored"] = restore.restored;
    if (!restore.unchecked.empty())
        document["unchecked"] = jsonText(restore.unchecked);
    if (restore.masterMissing && !restore.takenOver.ownerAndGroup)
        document["ownerNotTakenOver"] = {{"backup", restore.takenOver.modelOwner},
                                         {"masterStore", restore.takenOver.madeOwner},
                                         {"mode", restore.takenOver.madeMode}};
    return document;
}

int restoreBackup(Restore &restore, bool askFirst)
{
    if (!loadBackup(restore))
        return exitFailure;

    sayWhatChanges(restore);
    bool restored = false;
    if (askFirst && !confirmed(restore))
        reportFailure("not confirmed; nothing was changed");
    else
        restored = backUpMaster(restore) && holdMasterAsBackedUp(restore) && renewMaster(restore) &&
                   unchangedSinceLastLook(restore) && writeBackup(restore) && verifyMaster(restore);
    // With --json the document comes once the run is over, after any failure's line.
    if (restore.json)
        printJson(restoreJson(restore));
    return restored ? exitSuccess : exitFailure;
}

} // namespace

int runRestore(const StoreToolCommand &command, const LibraryBinding &binding)
{
    const std::string &operand = command.operands.front();
    bool askFirst = !command.yes;
    if (askFirst && !standardInputIsTerminal())
        return usageErrorWith("restore replaces the master store: pass --yes to confirm it when "
                              "standard input is not a terminal");
    if (!isBackupOperand(operand))
        return usageErrorWith("'" + operand + "' is not a backup number");
    Restore restore;
    restore.json = command.json;
    std::string error;
    if (!requireEntryPoints(binding, readingEntryPoints) ||
        !requireEntryPoints(binding, {entry_Serialize}) ||
        !findRestorableMaster(restore.master, restore.masterMissing))
        return exitFailure;
    if (!chooseBackup(operand, restore.master, restore.backup, error))
        return failWith(error);
    int status = restoreBackup(restore, askFirst);
    closeStore(restore.backupConfig);
    closeStore(restore.masterConfig);
    return status;
}
