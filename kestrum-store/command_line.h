// kestrum-store's command line: a subcommand, its operands and its options, in any order after
// the program's name. "--" ends the options. An operand "-N" (a minus and digits) is a backup
// number, not an option. On Windows "/?" asks for the help as "--help" does.
#ifndef KESTRUM_STORE_COMMAND_LINE_H
#define KESTRUM_STORE_COMMAND_LINE_H

#include <string>
#include <vector>

struct SubcommandInfo;

struct StoreToolCommand {
    // The subcommand to run; for the help, the subcommand whose help is asked for (nullptr: the
    // general usage).
    const SubcommandInfo *subcommand = nullptr;
    std::vector<std::string> operands;
    bool json = false;
    bool yes = false;
    bool dryRun = false;
    int keep = 0; // prune: the number of backups to keep, at least 1
    bool exitCode = false;
};

enum class CommandLineOutcome { run, help, version, usageError };

// Reads and checks the command line; on a usage error `error` says what is wrong.
CommandLineOutcome readStoreToolCommand(int argc, char **argv, StoreToolCommand &command,
                                        std::string &error);

// A whole decimal number from 0 to INT_MAX, digits only; -1 for any other text.
int wholeNumber(const std::string &text);

// The help that `command` asks for: the general usage, or one subcommand's help.
void printStoreToolHelp(const StoreToolCommand &command);
void printStoreToolVersion();

#endif
