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
    int number = wholeNumber(!operand.empty() && operand[0] == '-' ? operand.substr(1) : operand);
    return number > 0 ? number : 0;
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
    return operand == latestBackup || (operand.size() > 1 && operand[0] == '-');
}

bool isBackupOperand(const std::string &operand)
{
    return operand == latestBackup || backupNumberOperand(operand) != 0;
}

bool chooseBackup(const std::string &operand, const MasterStoreSearch &master, StoreChoice &choice,
                  std::string &error)
{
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
        std::vector<const BackupFile *> newestFirst = backupsNewestFirst(backups);
        backup = newestFirst.empty() ? nullptr : newestFirst.front();
        if (backup == nullptr)
            error = "the master store has no backups in " + backups.folder;
    } else {
        backup = findBackup(backups, number);
        if (backup == nullptr)
            error = std::string("there is no backup ").append(std::to_string(number)) +
                    " of the master store in " + backups.folder;
    }
    if (backup == nullptr)
        return false;
    choice.kind = StoreKind::backup;
    choice.path = backup->path;
    choice.backupNumber = backup->number;
    return true;
}

std::string storeKindText(const StoreChoice &choice)
{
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
