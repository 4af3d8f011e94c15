// kestrum-store's command line: the help and version texts, and every command line it cannot
// take, each refused with status 2 and one line saying why, with nothing touched.
#include "store_tool_test.h"

#include "kestrum_version.h"

namespace fs = std::filesystem;

namespace
{

const std::string usage =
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

class StoreToolCommandLineTest : public StoreToolTest
{
  protected:
    void SetUp() override
    {
        installMaster(stationStore());
        writeBackup(1, {}, backupTime(1));
    }
};

TEST_F(StoreToolCommandLineTest, HelpAndVersionAnywhereOnTheLine)
{
    for (const std::vector<std::string> &arguments : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"list", "--help"}, {"restore", "1", "-h"}, {"bogus", "--help"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        expectRun(store(arguments), 0, usage);
    }
    expectRun(store({"--version"}), 0, "kestrum-store " KESTRUM_VERSION "\n");
}

TEST_F(StoreToolCommandLineTest, AWrongCommandLineChangesNothing)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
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
        {{"restore", "1", "--json", "--yes"}, "--json is not an option of restore"},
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
        {{"prune", "--keep", "1", "--json"}, "--json is not an option of prune"},
        // Without --yes, restore asks; standard input is not a terminal here.
        {{"restore", "1"},
         "restore replaces the master store: pass --yes to confirm it when standard input is "
         "not a terminal"},
    };
    std::string masterBefore = readFile(master());
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        expectUsageError(store(c.arguments), c.message);
    }
    EXPECT_EQ(readFile(master()), masterBefore);
    EXPECT_FALSE(fs::exists(backup(2)));
    EXPECT_TRUE(fs::exists(backup(1)));
}

TEST_F(StoreToolCommandLineTest, OptionsGoBeforeOrAfterTheSubcommandAndDashDashEndsThem)
{
    RunResult before = store({"--json", "list"});
    RunResult after = store({"list", "--json"});
    EXPECT_EQ(before.exitStatus, 0);
    EXPECT_EQ(before.out, after.out);
    // After "--", "--json" is an operand: the name of a module that is not there.
    expectFailure(store({"show", "--", "--json"}),
                  "the master store " + masterStorePath + " has no software module named '--json'");
}

} // namespace
