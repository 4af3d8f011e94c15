/*
 * Turns a subcommand's store operand into a StoreChoice: either the master store's path, or the
 * path and number of one of its backups. Small predicates sort operands into "master", "latest",
 * "-N" and "N". chooseBackup lists the master's backups only after the operand passes that test,
 * then picks either the newest made or the one with the given number. When the file times cannot
 * settle which backup is newest, it refuses and names both candidates. storeKindText gives the
 * wording the text output uses for each kind.
 */
#include "store_choice.h"

#include "backup_list.h"
#include "command_line.h"

namespace
{

const char *const latestBackup = "latest";
const char *const masterStore = "master";

// The number of "-N" or "N"; 0 for anything else.
int backupNumberOperand(const std::string &operand)
{
    // One leading '-' is stripped, so "-3" and "3" both give 3. A result of zero or below becomes
    // 0, so "0" and "-0" name no backup.
    int number = wholeNumber(!operand.empty() && operand[0] == '-' ? operand.substr(1) : operand);
    return number > 0 ? number : 0;
}

// Equal times are common where a file system keeps whole seconds, and kestrum may give a new
// backup a low number freed by a prune: guessing would restore the wrong store.
std::string undecidedLatestText(const MasterBackups &backups, const BackupFile &rival)
{
    // front() needs at least one backup; chooseBackup calls this only after lastMadeBackup
    // reported a rival.
    const BackupFile *newest = backupsNewestFirst(backups).front();
    std::string text = "the file times cannot tell which backup was made last: backup ";
    text.append(std::to_string(newest->number)).append(" or backup ");
    text.append(std::to_string(rival.number));
    text.append(" (made within the time resolution of the file system, or one of them carries "
                "the time of a file removed before it was made); name the backup by its number");
    return text;
}

} // namespace

StoreChoice masterStoreChoice(const MasterStoreSearch &master)
{
    StoreChoice choice;
    choice.kind = StoreKind::master;
    choice.path = master.path;
    return choice;
}

bool namesMaster(const std::string &operand)
{
    return operand == masterStore;
}

bool namesBackup(const std::string &operand)
{
    // Unlike isBackupOperand, a bare "N" does not count here, while "-" followed by any text does.
    // So "-abc" is taken as a backup and is then refused by chooseBackup with a message; a lone
    // "-" is not.
    return operand == latestBackup || (operand.size() > 1 && operand[0] == '-');
}

bool isBackupOperand(const std::string &operand)
{
    return operand == latestBackup || backupNumberOperand(operand) != 0;
}

bool chooseBackup(const std::string &operand, const MasterStoreSearch &master, StoreChoice &choice,
                  std::string &error)
{
    // Worked out before the check and 0 for "latest"; only the numbered branch uses it.
    int number = backupNumberOperand(operand);
    if (!isBackupOperand(operand)) {
        error = "'" + operand + "' is not a backup number";
        return false;
    }
    MasterBackups backups;
    if (!listMasterBackups(master.path, backups, error))
        return false;
    const BackupFile *backup = nullptr;
    if (operand == latestBackup) {
        const BackupFile *rival = nullptr;
        // Both outputs null means the list is empty; a null result with a rival means two backups
        // tie for newest.
        backup = lastMadeBackup(backups, rival);
        if (backup == nullptr && rival == nullptr)
            error = "the master store has no backups in " + backups.folder;
        else if (backup == nullptr)
            error = undecidedLatestText(backups, *rival);
    } else {
        // With backups 1 to 5, "-7" finds nothing and the message names backup 7 and the folder.
        backup = findBackup(backups, number);
        if (backup == nullptr)
            error = std::string("there is no backup ").append(std::to_string(number)) +
                    " of the master store in " + backups.folder;
    }
    // One exit for both branches; on failure `choice` is left as it was.
    if (backup == nullptr)
        return false;
    choice.kind = StoreKind::backup;
    choice.path = backup->path;
    choice.backupNumber = backup->number;
    return true;
}

std::string storeKindText(const StoreChoice &choice)
{
    // The file kind, and any value outside the enum, reach the final return.
    switch (choice.kind) {
    case StoreKind::master:
        return "the master store";
    case StoreKind::backup:
        return std::string("backup ").append(std::to_string(choice.backupNumber));
    case StoreKind::file:
        break;
    }
    return "a store file";
}
