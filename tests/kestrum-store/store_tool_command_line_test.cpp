// kestrum-store's command line: the help texts (the general usage and each subcommand's own),
// the version, and every command line it cannot
// take, each refused with status 2 and one line saying why, with nothing touched.
#include "store_tool_test.h"

#include "kestrum_version.h"

#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

const std::string usage =
    "Usage: kestrum-store SUBCOMMAND [OPTIONS]\n"
    "Shows, compares, restores and prunes the IVI Configuration Store of this\n"
    "station and its backups, and checks the configuration server library, through\n"
    "that library.\n"
    "\n"
    "  list                  the master store's Published APIs and software modules\n"
    "  show MODULE           one software module: properties, references, data\n"
    "                        components\n"
    "  diff [A] B            what differs from store A (default: the master store)\n"
    "                        to store B\n"
    "  backups               the master store's numbered backups\n"
    "  restore N             writes backup N over the master store, after a new\n"
    "                        backup of it; asks first on a terminal\n"
    "  prune --keep K        removes all but the newest K backups (K at least 1)\n"
    "  check                 a self-check of the configuration server library, on\n"
    "                        throwaway copies\n"
    "  help [SUBCOMMAND]     this text, or the help of one subcommand\n"
    "\n"
    "Options:\n"
    "  --json                list, show, diff, backups, restore, prune, check: one\n"
    "                        JSON document instead of text\n"
    "  -h, --help            this text; after a subcommand, its help\n"
    "  --version             the version\n"
    "kestrum-store help SUBCOMMAND shows the options of each subcommand.\n"
    "\n"
    "Exit status: 0 done; 1 not done, with one line on standard error saying why\n"
    "(diff --exit-code: the stores differ); 2 a wrong command line.\n";

const std::string diffHelp =
    "Usage: kestrum-store diff [A] B [--exit-code] [--json]\n"
    "Shows what differs from store A (by default the master store) to store B:\n"
    "software modules, Published APIs, properties and data components.\n"
    "A and B are store files, backups of the master store (-N for backup N,\n"
    "latest for the newest) or master, the master store itself (./master for a\n"
    "file of that name).\n"
    "\n"
    "Options:\n"
    "  --json                one JSON document instead of text\n"
    "  --exit-code           exit status 1 when the stores differ, 0 when they do\n"
    "                        not\n"
    "  -h, --help            this text\n";

const std::vector<std::string> subcommands = {"list",    "show",  "diff",  "backups",
                                              "restore", "prune", "check", "help"};

class StoreToolCommandLineTest : public StoreToolTest
{
  protected:
    void SetUp() override
    {
        installMaster(stationStore());
        writeBackup(1, {}, backupTime(1));
    }
};

// Four spellings must each give exactly the general usage. When --version comes before --help, the
// help is still what is shown.
TEST_F(StoreToolCommandLineTest, TheGeneralUsageAndTheVersion)
{
    // The runs share one expectation, so SCOPED_TRACE puts the failing argument list into the
    // failure message.
    for (const std::vector<std::string> &arguments : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"help"}, {"--version", "--help"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        expectRun(store(arguments), 0, usage);
    }
    // The expected line is joined from string literals with the KESTRUM_VERSION macro, so the test
    // follows whatever version the build defines.
    expectRun(store({"--version"}), 0, "kestrum-store " KESTRUM_VERSION "\n");
}

// "help SUBCOMMAND" and "SUBCOMMAND --help" (anywhere on the line, with its operands) give that
// subcommand's help alone.
TEST_F(StoreToolCommandLineTest, EachSubcommandHasItsOwnHelp)
{
    expectRun(store({"help", "diff"}), 0, diffHelp);
    // The operand -1 and the later --json neither hinder nor change the help: --help anywhere
    // after diff gives diff's help.
    expectRun(store({"diff", "-1", "--help", "--json"}), 0, diffHelp);
    // On Windows "/?" asks for the help too; elsewhere it is a path.
    if (stationTarget() == StationTarget::wine) {
        expectRun(store({"/?"}), 0, usage);
        expectRun(store({"diff", "/?"}), 0, diffHelp);
    }
    for (const std::string &name : subcommands) {
        SCOPED_TRACE(name);
        RunResult help = store({"help", name});
        EXPECT_EQ(help.exitStatus, 0);
        // rfind with start position 0 can only match at the very beginning, so this is a
        // starts-with test that yields 0 when the help opens with "Usage: kestrum-store NAME".
        EXPECT_EQ(help.out.rfind("Usage: kestrum-store " + name, 0), 0u) << help.out;
        EXPECT_NE(help.out, usage);
        // The help must be byte-identical for all three spellings. In "-h NAME" the option comes
        // before the subcommand.
        expectRun(store({name, "--help"}), 0, help.out);
        expectRun(store({"-h", name}), 0, help.out);
    }
}

// Every help text fits a terminal of 80 columns.
TEST_F(StoreToolCommandLineTest, HelpLinesFitEightyColumns)
{
    std::vector<std::vector<std::string>> runs = {{"--help"}};
    for (const std::string &name : subcommands)
        runs.push_back({"help", name});
    for (const std::vector<std::string> &arguments : runs) {
        // Only standard output is split. getline drops each newline, so the 80-column limit counts
        // the visible characters only.
        std::istringstream lines(store(arguments).out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 80u) << testing::PrintToString(arguments) << ": " << line;
    }
}

TEST_F(StoreToolCommandLineTest, AWrongCommandLineChangesNothing)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Each case is paired with the exact one-line reason. All cases run against the same master
    // file and backups, and these are checked only once at the end. A case that wrote anything
    // would therefore fail the test without naming itself. 2147483647 is the largest 32-bit signed
    // int, so 2147483648 is the first value refused as too large.
    const Case cases[] = {
        {{}, "no subcommand given"},
        {{"frobnicate"}, "unknown subcommand 'frobnicate'"},
        {{"List"}, "unknown subcommand 'List'"},
        {{"list", "--bogus"}, "unknown option '--bogus'"},
        {{"list", "-x"}, "unknown option '-x'"},
        {{"list", "acme34"}, "list takes no operand"},
        {{"backups", "-1"}, "backups takes no operand"},
        {{"check", "now"}, "check takes no operand"},
        {{"show"}, "show needs the name of one software module"},
        {{"show", "acme34", "volta6"}, "show needs the name of one software module"},
        {{"diff"}, "diff needs one or two stores: [A] B"},
        {{"diff", "-1", "-2", "-3"}, "diff needs one or two stores: [A] B"},
        {{"restore", "--yes"}, "restore needs the number of one backup"},
        {{"restore", "1", "2", "--yes"}, "restore needs the number of one backup"},
        {{"restore", "abc", "--yes"}, "'abc' is not a backup number"},
        {{"restore", "0", "--yes"}, "'0' is not a backup number"},
        {{"restore", "1", "--dry-run", "--yes"}, "--dry-run is an option of prune only"},
        {{"list", "--exit-code"}, "--exit-code is an option of diff only"},
        {{"help", "--json"}, "--json is not an option of help"},
        {{"list", "--yes"}, "--yes is an option of restore only"},
        {{"list", "--dry-run"}, "--dry-run is an option of prune only"},
        {{"backups", "--keep", "2"}, "--keep is an option of prune only"},
        {{"prune"}, "prune needs --keep K, the number of newest backups to keep"},
        {{"prune", "--dry-run"}, "prune needs --keep K, the number of newest backups to keep"},
        {{"prune", "--keep"}, "--keep needs the number of backups to keep"},
        {{"prune", "--keep", "0"}, "--keep needs a number of backups of at least 1, not '0'"},
        {{"prune", "--keep=0"}, "--keep needs a number of backups of at least 1, not '0'"},
        {{"prune", "--keep", "-1"}, "--keep needs a number of backups of at least 1, not '-1'"},
        {{"prune", "--keep", "two"}, "--keep needs a number of backups of at least 1, not 'two'"},
        {{"prune", "--keep", "99999999999"},
         "--keep takes at most 2147483647 backups, not '99999999999'"},
        {{"prune", "--keep", "2147483648"},
         "--keep takes at most 2147483647 backups, not '2147483648'"},
        // A backup number that cannot be one, for diff as for restore.
        {{"restore", "-0", "--yes"}, "'-0' is not a backup number"},
        {{"diff", "-0"}, "'-0' is not a backup number"},
        {{"diff", "-1", "-0"}, "'-0' is not a backup number"},
        {{"diff", "-99999999999999999999"}, "'-99999999999999999999' is not a backup number"},
        {{"prune", "--keep", "1", "--exit-code"}, "--exit-code is an option of diff only"},
        // Help for a subcommand that is not there.
        {{"help", "frobnicate"}, "unknown subcommand 'frobnicate'"},
        {{"frobnicate", "--help"}, "unknown subcommand 'frobnicate'"},
        {{"help", "list", "show"}, "help takes at most one subcommand"},
        // Without --yes, restore asks; standard input is not a terminal here.
        {{"restore", "1"},
         "restore replaces the master store: pass --yes to confirm it when standard input is "
         "not a terminal"},
    };
    // The master's bytes are captured before any case runs and compared after all of them.
    std::string masterBefore = readFile(master());
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        expectUsageError(store(c.arguments), c.message);
    }
    EXPECT_EQ(readFile(master()), masterBefore);
    // restore writes a new backup before it replaces the master. So a missing backup 2 shows that
    // no case got as far as restoring. A present backup 1 shows that no prune removed it.
    EXPECT_FALSE(fs::exists(backup(2)));
    EXPECT_TRUE(fs::exists(backup(1)));
}

TEST_F(StoreToolCommandLineTest, OptionsGoBeforeOrAfterTheSubcommandAndDashDashEndsThem)
{
    // --json must have the same effect on either side of the subcommand. The first run must also
    // succeed, so that equal outputs are not two equal errors.
    RunResult before = store({"--json", "list"});
    RunResult after = store({"list", "--json"});
    EXPECT_EQ(before.exitStatus, 0);
    EXPECT_EQ(before.out, after.out);
    // After "--", "--json" is an operand: the name of a module that is not there.
    expectFailure(store({"show", "--", "--json"}),
                  "the master store " + masterStorePath + " has no software module named '--json'");
}

// kestrum-store(1) as installed: dated with debian/changelog's top entry, the release's, and
// with its OPTIONS.
TEST(StoreToolManPage, CarriesTheReleaseDateAndItsOptions)
{
    std::string changelog = readFile(fs::path(KESTRUM_SOURCE_DIR) / "debian" / "changelog");
    std::smatch signature;
    // regex_search returns the first match, which is the top entry's signature line " -- name, D
    // Mon YYYY ". The groups are the day (one or two digits), the month abbreviation and the year.
    ASSERT_TRUE(std::regex_search(changelog, signature,
                                  std::regex("\n -- .*, ([0-9]+) ([A-Z][a-z]{2}) ([0-9]{4}) ")));
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // Each abbreviation takes three characters, so its offset divided by 3, plus 1, is the month
    // number. For example "Mar" is at offset 6, and 6 / 3 + 1 = 3.
    int month = static_cast<int>(months.find(signature[2].str()) / 3 + 1);
    // Builds an ISO date, padding the month and the day to two digits. For example day "7" of
    // "Sep" becomes YYYY-09-07.
    std::string date = signature[3].str() + (month < 10 ? "-0" : "-") + std::to_string(month) +
                       (signature[1].length() < 2 ? "-0" : "-") + signature[1].str();
    std::string page = readFile(fs::path(KESTRUM_BUILD_DIR) / "generated-docs" / "kestrum-store.1");
    // The page's first line is its .TH header. It must carry that date and the build's version.
    EXPECT_EQ(page.substr(0, page.find('\n')), std::string(".TH KESTRUM-STORE 1 \"") + date +
                                                   "\" \"kestrum " KESTRUM_VERSION
                                                   "\" \"User Commands\"");
    // Cuts out the OPTIONS section, from its heading up to the next .SH heading. Searching from
    // offset 1 skips the "\n.SH " that starts the cut text itself. If no later section exists,
    // find gives npos and substr keeps the rest of the page.
    std::string options = page.substr(page.find("\n.SH OPTIONS\n"));
    options = options.substr(0, options.find("\n.SH ", 1));
    // Hyphens appear as roff's \- escape, the way the generated page writes them.
    for (const char *option : {".BR \\-\\-help \", \" \\-h\n", ".B \\-\\-version\n"})
        EXPECT_NE(options.find(option), std::string::npos) << option;
    // kestrum(1) carries the same date.
    std::string toolPage = readFile(fs::path(KESTRUM_BUILD_DIR) / "generated-docs" / "kestrum.1");
    EXPECT_EQ(toolPage.substr(0, toolPage.find('\n')),
              ".TH KESTRUM 1 \"" + date + "\" \"kestrum " KESTRUM_VERSION "\" \"User Commands\"");
}

} // namespace
