// The stores a subcommand is told to use: the master store, one of its backups ("-N", or
// "latest" for the newest), named by "master", or a store file.
#ifndef KESTRUM_STORE_STORE_CHOICE_H
#define KESTRUM_STORE_STORE_CHOICE_H

#include "station/master_store_search.h"

#include <string>

enum class StoreKind { master, backup, file };

struct StoreChoice {
    StoreKind kind = StoreKind::file;
    std::string path;
    int backupNumber = 0;
};

StoreChoice masterStoreChoice(const MasterStoreSearch &master);

// Whether the operand names the master store itself: "master".
bool namesMaster(const std::string &operand);

// Whether the operand names a backup: "-N" or "latest".
bool namesBackup(const std::string &operand);

// Whether the operand is a backup number as restore takes it: "N", "-N" or "latest".
bool isBackupOperand(const std::string &operand);

// A backup of the master named by "-N", "N" or "latest"; false, with `error` saying why, when
// there is no such backup.
bool chooseBackup(const std::string &operand, const MasterStoreSearch &master, StoreChoice &choice,
                  std::string &error);

// What the text output says of the store: "the master store", "backup 3", "a store file".
std::string storeKindText(const StoreChoice &choice);

#endif
