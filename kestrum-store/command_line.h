// kestrum-store's command line: a subcommand, its operands and its options, in any order after
// the program's name. "--" ends the options. An operand "-N" (a minus and digits) is a backup
// number, not an option.
#ifndef KESTRUM_STORE_COMMAND_LINE_H
#define KESTRUM_STORE_COMMAND_LINE_H

#include <string>
#include <vector>

enum class Subcommand { list, show, diff, backups, restore, prune, check };

struct StoreToolCommand {
    Subcommand subcommand = Subcommand::list;
    std::vector<std::string> operands;
    bool json = false;
    bool yes = false;
    bool dryRun = false;
    int keep = 0; // prune: the number of backups to keep, at least 1
};

enum class CommandLineOutcome { run, help, version, usageError };

// Reads and checks the command line; on a usage error `error` says what is wrong.
CommandLineOutcome readStoreToolCommand(int argc, char **argv, StoreToolCommand &command,
                                        std::string &error);

// A whole decimal number from 0 to INT_MAX, digits only; -1 for any other text.
int wholeNumber(const std::string &text);

void printStoreToolUsage();
void printStoreToolVersion();

#endif
