/*
 * Turns the argument list into a StoreToolCommand in two passes. readWords sorts each argument
 * into operand words or option flags, gathered in a Parsed. readStoreToolCommand then picks the
 * outcome and checks the operand count and options against the chosen subcommand's SubcommandInfo.
 * A help request wins over --version, and --version wins over any check of the subcommand, so
 * "--version bogus" still prints the version. Errors are reported one at a time, the first check
 * to fail setting `error`.
 */
#include "command_line.h"
#include "subcommand_table.h"

#include "kestrum_version.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

namespace
{

// True for "-3" or "-12", false for "-", "-3a" and "--" (a second minus is not a digit); such
// operands then reach the subcommand as words instead of being read as options.
bool isBackupNumberOperand(const char *argument)
{
    if (argument[0] != '-' || argument[1] == '\0')
        return false;
    for (const char *c = argument + 1; *c != '\0'; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c)))
            return false;
    return true;
}

// What readWords gathered before any subcommand is known; checkOptions later refuses the flags the
// subcommand does not take. keepGiven tells "--keep=" (given, with empty text) from no --keep at
// all.
struct Parsed {
    std::vector<std::string> words; // the subcommand and its operands
    bool help = false;
    bool version = false;
    bool json = false;
    bool yes = false;
    bool dryRun = false;
    bool exitCode = false;
    bool keepGiven = false;
    std::string keep;
};

// Elsewhere "/?" does not start with a minus, so readWords keeps it as an operand word.
bool isWindowsHelpSwitch(const char *argument)
{
#if defined(_WIN32)
    return std::strcmp(argument, "/?") == 0;
#else
    (void)argument;
    return false;
#endif
}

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
    } else if (option == "--exit-code") {
        parsed.exitCode = true;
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
    // After "--" every argument, even "--help", becomes an operand word; a second "--" is an
    // operand too.
    bool optionsEnded = false;
    // readOption may advance i past the value of "--keep", so that value is not read again as a
    // word.
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (!optionsEnded && std::strcmp(argument, "--") == 0)
            optionsEnded = true;
        else if (!optionsEnded && isWindowsHelpSwitch(argument))
            parsed.help = true;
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

// The subcommands that take the option, as "prune" or "list, show, diff".
std::string subcommandsTaking(unsigned option)
{
    // Names appear in the order of storeToolSubcommands().
    std::string names;
    for (const SubcommandInfo &subcommand : storeToolSubcommands())
        if (subcommand.options & option)
            names.append(names.empty() ? "" : ", ").append(subcommand.name);
    return names;
}

// "--keep is an option of prune only", or "--json is not an option of help" for an option that
// more subcommands take.
bool refuseOption(const SubcommandInfo &info, bool given, unsigned option, const char *name,
                  std::string &error)
{
    // Nothing to refuse when the option was not given or this subcommand takes it.
    if (!given || (info.options & option))
        return false;
    std::string takers = subcommandsTaking(option);
    // With one taker the message names it; with several it names the subcommand that was given
    // instead.
    if (takers.find(',') == std::string::npos)
        error = std::string(name) + " is an option of " + takers + " only";
    else
        error = std::string(name) + " is not an option of " + info.name;
    return true;
}

bool checkOptions(const SubcommandInfo &info, const Parsed &parsed, StoreToolCommand &command,
                  std::string &error)
{
    bool takesKeep = (info.options & optionKeep) != 0;
    // Checked in this order, so with both --json and --keep wrong only the --json error is
    // reported.
    if (refuseOption(info, parsed.json, optionJson, "--json", error) ||
        refuseOption(info, parsed.yes, optionYes, "--yes", error) ||
        refuseOption(info, parsed.keepGiven, optionKeep, "--keep", error) ||
        refuseOption(info, parsed.dryRun, optionDryRun, "--dry-run", error) ||
        refuseOption(info, parsed.exitCode, optionExitCode, "--exit-code", error))
        return false;
    // Example: "--keep 0" gives "at least 1, not '0'"; "--keep 3000000000" makes wholeNumber
    // return -1 and isLargeNumber true, giving the at-most message.
    if (takesKeep && !parsed.keepGiven)
        error = "prune needs --keep K, the number of newest backups to keep";
    else if (takesKeep && wholeNumber(parsed.keep) < 1)
        error = (isLargeNumber(parsed.keep) ? "--keep takes at most 2147483647 backups, not '"
                                            : "--keep needs a number of backups of at least 1, "
                                              "not '") +
                parsed.keep + "'";
    if (!error.empty())
        return false;
    // Fields are set only after every check passed; a refused command leaves them untouched.
    command.json = parsed.json;
    command.yes = parsed.yes;
    command.dryRun = parsed.dryRun;
    command.exitCode = parsed.exitCode;
    // Subcommands that do not take --keep get 0.
    command.keep = takesKeep ? wholeNumber(parsed.keep) : 0;
    return true;
}

// "help", "help SUBCOMMAND" or "SUBCOMMAND ... --help": the subcommand whose help is asked for
// (none for the general usage).
CommandLineOutcome readHelpRequest(const Parsed &parsed, StoreToolCommand &command,
                                   std::string &error)
{
    // With --help the subject is the first word alone, so "diff a b --help" asks for diff's help
    // and ignores the rest.
    std::vector<std::string> subjects(
        parsed.words.begin(), parsed.words.begin() + std::min<size_t>(1, parsed.words.size()));
    // Here the first word is "help" itself: options are checked as for the help subcommand and the
    // later words are its subjects, bounded by its maxOperands. This relies on the table having a
    // "help" entry.
    if (!parsed.help) {
        const SubcommandInfo &help = *findSubcommand("help");
        if (!checkOptions(help, parsed, command, error))
            return CommandLineOutcome::usageError;
        subjects.assign(parsed.words.begin() + 1, parsed.words.end());
        if (subjects.size() > help.maxOperands) {
            error = help.operandsWanted;
            return CommandLineOutcome::usageError;
        }
    }
    // No subject: the general usage, with command.subcommand left as it was.
    if (subjects.empty())
        return CommandLineOutcome::help;
    // An unknown subject is a usage error rather than the general usage.
    command.subcommand = findSubcommand(subjects.front());
    if (command.subcommand != nullptr)
        return CommandLineOutcome::help;
    error = "unknown subcommand '" + subjects.front() + "'";
    return CommandLineOutcome::usageError;
}

} // namespace

int wholeNumber(const std::string &text)
{
    // Ten digits at most (up to 9999999999) cannot overflow the long long; "2147483648" passes
    // this test and is refused by the INT_MAX check. Leading zeros count, so "0007" gives 7.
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
    // Unknown options fail here, before --help is looked at.
    if (!readWords(argc, argv, parsed, error))
        return CommandLineOutcome::usageError;
    if (parsed.help || (!parsed.words.empty() && parsed.words.front() == "help"))
        return readHelpRequest(parsed, command, error);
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
    command.subcommand = info;
    // The operands exclude the subcommand's own word.
    command.operands.assign(parsed.words.begin() + 1, parsed.words.end());
    // The operand count is checked before options, so a wrong count is reported instead of a
    // refused option.
    if (command.operands.size() < info->minOperands ||
        command.operands.size() > info->maxOperands) {
        error = info->operandsWanted;
        return CommandLineOutcome::usageError;
    }
    if (!checkOptions(*info, parsed, command, error))
        return CommandLineOutcome::usageError;
    return CommandLineOutcome::run;
}

void printStoreToolHelp(const StoreToolCommand &command)
{
    std::string text = command.subcommand != nullptr ? subcommandHelpText(*command.subcommand)
                                                     : storeToolUsageText();
    std::fputs(text.c_str(), stdout);
}

void printStoreToolVersion()
{
    // KESTRUM_VERSION must expand to a string literal, joined to its neighbours at compile time.
    std::fputs("kestrum-store " KESTRUM_VERSION "\n", stdout);
}
