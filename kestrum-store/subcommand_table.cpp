/*
 * Holds the one table of kestrum-store's subcommands and builds every usage text from it.
 * findSubcommand looks a name up in the table by exact match, in table order. storeToolUsageText
 * lays the synopses and summaries out in two columns. subcommandHelpText joins the "Usage:" line,
 * the option flags derived from the entry's option bits, the entry's own help and the -h line. The
 * table is a vector at namespace scope, so the pointers findSubcommand returns stay valid for the
 * whole run.
 */
#include "subcommand_table.h"

#include "subcommands.h"

#include <algorithm>

namespace
{

// Where a subcommand's summary starts in the general usage.
constexpr std::size_t summaryColumn = 24;

// Appended last to every subcommand's help, under its "Options:" heading, so each help lists -h
// and --help with its own options.
const char *const helpOption = "  -h, --help            this text\n";

// Each entry holds, in order: the name, the synopsis, the summary (each "\n" continues it at
// summaryColumn), the help, the fewest and most operands, the usage error for a wrong count, the
// option bits, whether the library is bound first, and the run function. The help entry has no run
// function. Prune's synopsis spells out --keep K itself, because optionsSynopsis writes nothing
// for optionKeep.
const std::vector<SubcommandInfo> subcommands = {
    {"list", "list", "the master store's Published APIs and software modules",
     "Lists the master store's Published APIs and its software modules, each with\n"
     "its description, its Published API references and its number of data\n"
     "components.\n"
     "\n"
     "Options:\n"
     "  --json                one JSON document instead of text\n",
     0, 0, "list takes no operand", optionJson, true, runList},
    {"show", "show MODULE", "one software module: properties, references, data\ncomponents",
     "Shows one software module of the master store: its properties, its Published\n"
     "API references and its whole tree of data components.\n"
     "\n"
     "Options:\n"
     "  --json                one JSON document instead of text\n",
     1, 1, "show needs the name of one software module", optionJson, true, runShow},
    {"diff", "diff [A] B", "what differs from store A (default: the master store)\nto store B",
     "Shows what differs from store A (by default the master store) to store B:\n"
     "software modules, Published APIs, properties and data components.\n"
     "A and B are store files, backups of the master store (-N for backup N,\n"
     "latest for the newest) or master, the master store itself (./master for a\n"
     "file of that name).\n"
     "\n"
     "Options:\n"
     "  --json                one JSON document instead of text\n"
     "  --exit-code           exit status 1 when the stores differ, 0 when they do\n"
     "                        not\n",
     1, 2, "diff needs one or two stores: [A] B", optionJson | optionExitCode, true, runDiff},
    {"backups", "backups", "the master store's numbered backups",
     "Lists the master store's numbered backups, each with its time, its size, and\n"
     "whether it loads (with its number of software modules) or why not.\n"
     "\n"
     "Options:\n"
     "  --json                one JSON document instead of text\n",
     0, 0, "backups takes no operand", optionJson, true, runBackups},
    {"restore", "restore N",
     "writes backup N over the master store, after a new\nbackup of it; asks first on a "
     "terminal",
     "Writes backup N (N, -N, or latest for the newest) over the master store, after\n"
     "a new numbered backup of the master store; asks first on a terminal.\n"
     "\n"
     "Options:\n"
     "  --yes                 no question, also when standard input is not a terminal\n"
     "  --json                one JSON document instead of text\n",
     1, 1, "restore needs the number of one backup", optionYes | optionJson, true, runRestore},
    {"prune", "prune --keep K", "removes all but the newest K backups (K at least 1)",
     "Removes all but the newest K backups of the master store (K at least 1),\n"
     "saying what it removes.\n"
     "\n"
     "Options:\n"
     "  --keep K              the number of newest backups to keep\n"
     "  --dry-run             only say what would be removed\n"
     "  --json                one JSON document instead of text\n",
     0, 0, "prune takes no operand", optionKeep | optionDryRun | optionJson, false, runPrune},
    {"check", "check", "a self-check of the configuration server library, on\nthrowaway copies",
     "Checks the configuration server library in use, on throwaway copies only: the\n"
     "file loaded, its entry points, and each step kestrum relies on, with a\n"
     "verdict.\n"
     "\n"
     "Options:\n"
     "  --json                one JSON document instead of text\n",
     0, 0, "check takes no operand", optionJson, true, runCheck},
    {"help", "help [SUBCOMMAND]", "this text, or the help of one subcommand",
     "Shows the general usage, or the help of one subcommand (as SUBCOMMAND --help\n"
     "does).\n",
     0, 1, "help takes at most one subcommand", 0, false, nullptr},
};

// The optional flags in a fixed order, each in brackets, whatever order the bits were combined in.
// For diff, optionJson | optionExitCode gives " [--exit-code] [--json]". optionKeep adds nothing
// here, since --keep is not optional.
std::string optionsSynopsis(const SubcommandInfo &subcommand)
{
    std::string text;
    if (subcommand.options & optionDryRun)
        text += " [--dry-run]";
    if (subcommand.options & optionYes)
        text += " [--yes]";
    if (subcommand.options & optionExitCode)
        text += " [--exit-code]";
    if (subcommand.options & optionJson)
        text += " [--json]";
    return text;
}

} // namespace

const std::vector<SubcommandInfo> &storeToolSubcommands()
{
    return subcommands;
}

// A linear search that returns the first entry whose name equals the argument exactly. The pointer
// points into the static table.
const SubcommandInfo *findSubcommand(const std::string &name)
{
    for (const SubcommandInfo &subcommand : subcommands)
        if (name == subcommand.name)
            return &subcommand;
    return nullptr;
}

// For show this gives "Usage: kestrum-store show MODULE [--json]\n", then show's help, then
// helpOption.
std::string subcommandHelpText(const SubcommandInfo &subcommand)
{
    std::string text = "Usage: kestrum-store ";
    text.append(subcommand.synopsis).append(optionsSynopsis(subcommand)).append("\n");
    std::string help = subcommand.help;
    // Only the help entry's text has no options heading. It gets one here, so that helpOption
    // still sits under a heading.
    if (help.find("\nOptions:\n") == std::string::npos)
        help.append("\nOptions:\n");
    return text.append(help).append(helpOption);
}

std::string storeToolUsageText()
{
    std::string text =
        "Usage: kestrum-store SUBCOMMAND [OPTIONS]\n"
        "Shows, compares, restores and prunes the IVI Configuration Store of this\n"
        "station and its backups, and checks the configuration server library, through\n"
        "that library.\n"
        "\n";
    for (const SubcommandInfo &subcommand : subcommands) {
        std::string synopsis = std::string("  ") + subcommand.synopsis;
        // Pads the synopsis with spaces up to summaryColumn, keeping at least two spaces after it.
        // "  prune --keep K" (16 bytes) becomes 24 bytes. A synopsis of 23 bytes or more would
        // push its summary two past the column.
        synopsis.resize(std::max(synopsis.size() + 2, summaryColumn), ' ');
        text += synopsis;
        // Each "\n" in the summary becomes a line break plus summaryColumn spaces, so continuation
        // lines start under the summary's first character. The summary itself has no final line
        // end; the "\n" after the loop ends it.
        for (const char *c = subcommand.summary; *c != '\0'; ++c)
            text.append(*c == '\n' ? "\n" + std::string(summaryColumn, ' ') : std::string(1, *c));
        text += "\n";
    }
    return text.append(
        "\n"
        "Options:\n"
        "  --json                list, show, diff, backups, restore, prune, check: one\n"
        "                        JSON document instead of text\n"
        "  -h, --help            this text; after a subcommand, its help\n"
        "  --version             the version\n"
        "kestrum-store help SUBCOMMAND shows the options of each subcommand.\n"
        "\n"
        "Exit status: 0 done; 1 not done, with one line on standard error saying why\n"
        "(diff --exit-code: the stores differ); 2 a wrong command line.\n");
}
