#include "command_line.h"

#include "kestrum_version.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

namespace
{

struct SubcommandInfo {
    const char *name;
    Subcommand subcommand;
    size_t minOperands;
    size_t maxOperands;
    bool takesJson;
};

const SubcommandInfo subcommands[] = {
    {"list", Subcommand::list, 0, 0, true},        {"show", Subcommand::show, 1, 1, true},
    {"diff", Subcommand::diff, 1, 2, true},        {"backups", Subcommand::backups, 0, 0, true},
    {"restore", Subcommand::restore, 1, 1, false}, {"prune", Subcommand::prune, 0, 0, false},
    {"check", Subcommand::check, 0, 0, true},
};

const char *const usageText =
    "Usage: kestrum-store SUBCOMMAND [OPTIONS]\n"
    "Shows, compares, restores and prunes the IVI Configuration Store of this station and its\n"
    "backups, and checks the configuration server library, through that library.\n"
    "\n"
    "  list                  the master store's Published APIs and software modules\n"
    "  show MODULE           one software module: properties, references, data components\n"
    "  diff [A] B            what differs from store A (default: the master store) to store B;\n"
    "                        A and B are store files or backups: -N for backup N, latest for\n"
    "                        the newest\n"
    "  backups               the master store's numbered backups\n"
    "  restore N             writes backup N over the master store, after a new backup of it;\n"
    "                        asks first on a terminal\n"
    "  prune --keep K        removes all but the newest K backups (K at least 1)\n"
    "  check                 a self-check of the configuration server library, on throwaway\n"
    "                        copies\n"
    "\n"
    "Options:\n"
    "  --json                list, show, diff, backups, check: one JSON document instead of text\n"
    "  --yes                 restore: no question, also when standard input is not a terminal\n"
    "  --keep K              prune: the number of newest backups to keep\n"
    "  --dry-run             prune: only say what would be removed\n"
    "  -h, --help            this text\n"
    "  --version             the version\n"
    "\n"
    "Exit status: 0 done; 1 not done, with one line on standard error saying why; 2 a wrong\n"
    "command line.\n";

bool isBackupNumberOperand(const char *argument)
{
    if (argument[0] != '-' || argument[1] == '\0')
        return false;
    for (const char *c = argument + 1; *c != '\0'; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c)))
            return false;
    return true;
}

const SubcommandInfo *findSubcommand(const std::string &name)
{
    for (const SubcommandInfo &info : subcommands)
        if (name == info.name)
            return &info;
    return nullptr;
}

struct Parsed {
    std::vector<std::string> words; // the subcommand and its operands
    bool help = false;
    bool version = false;
    bool json = false;
    bool yes = false;
    bool dryRun = false;
    bool keepGiven = false;
    std::string keep;
};

// Takes an option; false with `error` set for one that kestrum-store does not know or that
// lacks its value.
bool readOption(int argc, char **argv, int &i, Parsed &parsed, std::string &error)
{
    std::string option = argv[i];
    if (option == "-h" || option == "--help") {
        parsed.help = true;
    } else if (option == "--version") {
        parsed.version = true;
    } else if (option == "--json") {
        parsed.json = true;
    } else if (option == "--yes") {
        parsed.yes = true;
    } else if (option == "--dry-run") {
        parsed.dryRun = true;
    } else if (option == "--keep" && i + 1 < argc) {
        parsed.keepGiven = true;
        parsed.keep = argv[++i];
    } else if (option.rfind("--keep=", 0) == 0) {
        parsed.keepGiven = true;
        parsed.keep = option.substr(std::strlen("--keep="));
    } else if (option == "--keep") {
        error = "--keep needs the number of backups to keep";
        return false;
    } else {
        error = "unknown option '" + option + "'";
        return false;
    }
    return true;
}

bool readWords(int argc, char **argv, Parsed &parsed, std::string &error)
{
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (!optionsEnded && std::strcmp(argument, "--") == 0)
            optionsEnded = true;
        else if (optionsEnded || argument[0] != '-' || argument[1] == '\0' ||
                 isBackupNumberOperand(argument))
            parsed.words.push_back(argument);
        else if (!readOption(argc, argv, i, parsed, error))
            return false;
    }
    return true;
}

// Digits, not all zeros, too many for an int.
bool isLargeNumber(const std::string &text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
           text.find_first_not_of('0') != std::string::npos && wholeNumber(text) < 0;
}

bool checkOptions(const SubcommandInfo &info, const Parsed &parsed, StoreToolCommand &command,
                  std::string &error)
{
    std::string name = info.name;
    if (parsed.json && !info.takesJson)
        error = "--json is not an option of " + name;
    else if (parsed.yes && info.subcommand != Subcommand::restore)
        error = "--yes is an option of restore only";
    else if ((parsed.keepGiven || parsed.dryRun) && info.subcommand != Subcommand::prune)
        error = (parsed.keepGiven ? "--keep" : "--dry-run") +
                std::string(" is an option of prune only");
    else if (info.subcommand == Subcommand::prune && !parsed.keepGiven)
        error = "prune needs --keep K, the number of newest backups to keep";
    else if (info.subcommand == Subcommand::prune && wholeNumber(parsed.keep) < 1)
        error = (isLargeNumber(parsed.keep) ? "--keep takes at most 2147483647 backups, not '"
                                            : "--keep needs a number of backups of at least 1, "
                                              "not '") +
                parsed.keep + "'";
    if (!error.empty())
        return false;
    command.json = parsed.json;
    command.yes = parsed.yes;
    command.dryRun = parsed.dryRun;
    command.keep = info.subcommand == Subcommand::prune ? wholeNumber(parsed.keep) : 0;
    return true;
}

std::string operandsWanted(const SubcommandInfo &info)
{
    switch (info.subcommand) {
    case Subcommand::show:
        return "show needs the name of one software module";
    case Subcommand::diff:
        return "diff needs one or two stores: [A] B";
    case Subcommand::restore:
        return "restore needs the number of one backup";
    default:
        break;
    }
    return std::string(info.name) + " takes no operand";
}

} // namespace

int wholeNumber(const std::string &text)
{
    if (text.empty() || text.size() > 10)
        return -1;
    long long number = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return -1;
        number = number * 10 + (c - '0');
    }
    return number > INT_MAX ? -1 : static_cast<int>(number);
}

CommandLineOutcome readStoreToolCommand(int argc, char **argv, StoreToolCommand &command,
                                        std::string &error)
{
    Parsed parsed;
    if (!readWords(argc, argv, parsed, error))
        return CommandLineOutcome::usageError;
    if (parsed.help)
        return CommandLineOutcome::help;
    if (parsed.version)
        return CommandLineOutcome::version;
    if (parsed.words.empty()) {
        error = "no subcommand given";
        return CommandLineOutcome::usageError;
    }
    const SubcommandInfo *info = findSubcommand(parsed.words.front());
    if (info == nullptr) {
        error = "unknown subcommand '" + parsed.words.front() + "'";
        return CommandLineOutcome::usageError;
    }
    command.subcommand = info->subcommand;
    command.operands.assign(parsed.words.begin() + 1, parsed.words.end());
    if (command.operands.size() < info->minOperands ||
        command.operands.size() > info->maxOperands) {
        error = operandsWanted(*info);
        return CommandLineOutcome::usageError;
    }
    if (!checkOptions(*info, parsed, command, error))
        return CommandLineOutcome::usageError;
    return CommandLineOutcome::run;
}

void printStoreToolUsage()
{
    std::fputs(usageText, stdout);
}

void printStoreToolVersion()
{
    std::fputs("kestrum-store " KESTRUM_VERSION "\n", stdout);
}
