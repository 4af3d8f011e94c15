// kestrum-store's subcommands, in one table: each one's name, its line in the general usage, its
// own help, what its command line takes, and the function that runs it.
#ifndef KESTRUM_STORE_SUBCOMMAND_TABLE_H
#define KESTRUM_STORE_SUBCOMMAND_TABLE_H

#include "library_binding.h"

#include <cstddef>
#include <string>
#include <vector>

struct StoreToolCommand;

// The options a subcommand takes besides -h and --help.
enum SubcommandOption : unsigned {
    optionJson = 1u << 0,
    optionYes = 1u << 1,
    optionKeep = 1u << 2,
    optionDryRun = 1u << 3,
    optionExitCode = 1u << 4,
};

struct SubcommandInfo {
    const char *name;
    const char *synopsis; // the subcommand and its operands, as the general usage lists them
    const char *summary;  // its line in the general usage, continuation lines after "\n"
    const char *help;     // its own help after the "Usage:" line: what it does, its options
    std::size_t minOperands;
    std::size_t maxOperands;
    const char *operandsWanted; // the usage error for a wrong number of operands
    unsigned options;
    // Whether the run needs the configuration server library bound first.
    bool bindsLibrary;
    int (*run)(const StoreToolCommand &command, const LibraryBinding &binding);
};

const std::vector<SubcommandInfo> &storeToolSubcommands();

// The subcommand of that name; nullptr for none.
const SubcommandInfo *findSubcommand(const std::string &name);

// The usage line "Usage: kestrum-store SYNOPSIS [OPTIONS]" and the help of the subcommand.
std::string subcommandHelpText(const SubcommandInfo &subcommand);

// The general usage, listing every subcommand.
std::string storeToolUsageText();

#endif
