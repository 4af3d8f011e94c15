// The bash completion of kestrum and kestrum-store, as bash runs it on a station: the completion
// files sourced, COMP_WORDS and COMP_CWORD set as bash sets them at a TAB, the function called,
// and COMPREPLY compared whole. The subcommands and options come from kestrum-store's help, the
// module names and backup numbers from the station's master store.
#include "store_tool_test.h"

#include "station_process.h"

#include <cstdlib>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

class StoreToolCompletionTest : public StoreToolTest
{
  protected:
    void SetUp() override
    {
        // The skip happens before anything is installed, so on the Windows target the test creates
        // no store at all.
        if (stationTarget() == StationTarget::wine)
            GTEST_SKIP() << "bash completion is for the POSIX commands";
        installMaster(stationStore());
        writeBackup(1, stationStore(), backupTime(1));
        // Backups 1 and 3 leave a gap. Completion must therefore offer the numbers that exist,
        // which the cases expect as 1, 3 and latest.
        writeBackup(3, stationStore(), backupTime(2));
        // An empty file in the folder the completion runs in. It gives file-name completion for
        // diff and for kestrum exactly one name starting "acme".
        writeFile(station.work / "acme-source.xml", "");
    }

    // COMPREPLY, one a line, for the command line `words` completed at its last word.
    std::string complete(const std::string &function, const std::vector<std::string> &words) const
    {
        // $1 and $2 are the two completion files, $3 is the function and $4 is COMP_CWORD. After
        // shift 4, the remaining arguments become COMP_WORDS. An empty COMPREPLY prints nothing,
        // so "no replies" compares as "" and not as a blank line.
        const char *script = "source \"$1\"; source \"$2\"; function=$3; COMP_CWORD=$4; shift 4; "
                             "COMP_WORDS=(\"$@\"); \"$function\"; "
                             "[[ ${#COMPREPLY[@]} -eq 0 ]] || printf '%s\\n' \"${COMPREPLY[@]}\"";
        ProgramRun run;
        // The "bash" after the script becomes $0, which keeps the completion files at $1 and $2.
        run.arguments = {"bash",
                         "--norc",
                         "--noprofile",
                         "-c",
                         script,
                         "bash",
                         KESTRUM_COMPLETION_DIR "/kestrum.bash",
                         KESTRUM_COMPLETION_DIR "/kestrum-store.bash",
                         function,
                         std::to_string(words.size() - 1)};
        run.arguments.insert(run.arguments.end(), words.begin(), words.end());
        run.environment = inheritedEnvironment({"IVI_", "PATH=", "LD_LIBRARY_PATH="});
        const char *path = std::getenv("PATH");
        // The built kestrum-store's folder goes first on PATH, so the completion's calls to
        // kestrum-store reach the built program. Without a PATH, /usr/bin:/bin is used.
        run.environment.push_back(
            "PATH=" + fs::path(KESTRUM_STORE_EXECUTABLE).parent_path().string() + ":" +
            (path != nullptr ? path : "/usr/bin:/bin"));
        // The registry and drive roots point into the station's tree. This way module names and
        // backup numbers come from the master installed in SetUp.
        run.environment.push_back("IVI_REGISTRY_ROOT=" + (station.root / "registry").string());
        run.environment.push_back("IVI_DRIVE_ROOT=" + (station.root / "drives").string());
        run.folder = station.work;
        run.out = station.root / "completion-out.txt";
        run.err = station.root / "completion-err.txt";
        // Output on standard error fails the test even when the replies are right.
        EXPECT_EQ(runProgram(run), 0) << readFile(run.err);
        EXPECT_EQ(readFile(run.err), "");
        return readFile(run.out);
    }
};

TEST_F(StoreToolCompletionTest, KestrumStoreSubcommandsOptionsModulesAndBackups)
{
    struct Case {
        std::vector<std::string> words;
        std::string replies;
    };
    const Case cases[] = {
        {{"kestrum-store", ""}, "list\nshow\ndiff\nbackups\nrestore\nprune\ncheck\nhelp\n"},
        {{"kestrum-store", "b"}, "backups\n"},
        {{"kestrum-store", "--v"}, "--version\n"},
        {{"kestrum-store", "help", "d"}, "diff\n"},
        {{"kestrum-store", "show", ""}, "acme34\nvolta6\n"},
        {{"kestrum-store", "--json", "show", "v"}, "volta6\n"},
        {{"kestrum-store", "show", "acme34", ""}, ""},
        {{"kestrum-store", "restore", ""}, "1\n3\nlatest\n"},
        {{"kestrum-store", "diff", "-"}, "-1\n-3\n"},
        {{"kestrum-store", "diff", "-1", "m"}, "master\n"},
        {{"kestrum-store", "diff", "acme"}, "acme-source.xml\n"},
        {{"kestrum-store", "diff", "--e"}, "--exit-code\n"},
        {{"kestrum-store", "prune", "--"}, "--keep\n--dry-run\n--json\n--help\n"},
        {{"kestrum-store", "prune", "--keep", ""}, ""},
        {{"kestrum-store", "restore", "1", "--"}, "--yes\n--json\n--help\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        EXPECT_EQ(complete("_kestrum_store", c.words), c.replies);
    }
}

TEST_F(StoreToolCompletionTest, KestrumSourceFilesAndModulesToRemove)
{
    struct Case {
        std::vector<std::string> words;
        std::string replies;
    };
    const Case cases[] = {
        {{"kestrum", "rem"}, "remove\n"},          {{"kestrum", "ac"}, "acme-source.xml\n"},
        {{"kestrum", "--h"}, "--help\n"},          {{"kestrum", "remove", ""}, "acme34\nvolta6\n"},
        {{"kestrum", "remove", "vo"}, "volta6\n"}, {{"kestrum", "acme-source.xml", ""}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        EXPECT_EQ(complete("_kestrum", c.words), c.replies);
    }
}

} // namespace
