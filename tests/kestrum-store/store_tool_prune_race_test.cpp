// kestrum-store prune while other programs make and remove backups: it removes only the very
// files it listed and judged old, never a backup made since (kestrum gives a freed number to its
// next backup), and never one of the newest K as they are when it removes.
#include "store_tool_test.h"

#include <cstdio>
#include <functional>

namespace fs = std::filesystem;

namespace
{

const StoreSpec oldStore = {{dmm41}, {{.name = "old"}}};

std::string backupsHeading(int count)
{
    return "Backups of the master store " + masterStorePath + " in " + backupFolderPath + ": " +
           std::to_string(count) + "\n";
}

// "N, N-1, ..., 1 + N - count"
std::string numbersDownFrom(int newest, int count)
{
    std::string text;
    for (int number = newest; number > newest - count; --number)
        text.append(text.empty() ? "" : ", ").append(std::to_string(number));
    return text;
}

std::vector<fs::path> filesIn(const fs::path &folder)
{
    std::vector<fs::path> files;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    return files;
}

class StoreToolPruneRaceTest : public StoreToolTest
{
  protected:
    void SetUp() override
    {
        installMaster(stationStore());
        masterText = readFile(master());
    }

    // Backups 1 to `count`, all of oldStore, made a minute apart: the higher the number, the
    // newer.
    void writeOldBackups(int count) const
    {
        fs::remove_all(station.host(backupFolderPath));
        writeBackup(1, oldStore, backupTime(1));
        for (int number = 2; number <= count; ++number) {
            fs::copy_file(backup(1), backup(number));
            setBackupTime(number, backupTime(1, number));
        }
    }

    // kestrum's run that makes a backup of the master, the newest, under the first free number.
    RunResult backUpWithKestrum() const
    {
        Station other = station;
        other.work = station.root / "kestrum-work";
        fs::create_directories(other.work);
        return other.run({"remove", "absent"});
    }

    std::string masterText;
};

// The prune is held after its listing (its first output waits), while other programs change the
// backups; what it then does, and says.
TEST_F(StoreToolPruneRaceTest, RemovesOnlyTheFilesItListedAndThatAreStillOld)
{
    if (stationTarget() == StationTarget::wine)
        GTEST_SKIP() << "the Wine station cannot hold a run's output";
    // Enough backups kept that the prune's first lines fill its output buffer: it writes them,
    // and waits, before it removes anything. It judges backups 1 and 2 old.
    constexpr int count = 2000;
    constexpr int keep = count - 2;
    const std::string heading = backupsHeading(count) + "Keeping the newest " +
                                std::to_string(keep) + ": " + numbersDownFrom(count, keep) + "\n";
    const std::string removed2 = "Removed backup 2: " + backupPathText(2) + "\n";
    const std::string newBackupTookTheName = heading + "Kept backup 1: " + backupPathText(1) +
                                             ": a newer backup took its name meanwhile\n" +
                                             removed2 + "1 backup removed.\n";
    struct Case {
        const char *what;
        std::function<void()> meanwhile;
        std::string output;
        bool keeps1;
    } cases[] = {
        {"kestrum's new backup took the number of backup 1 when another prune removed it",
         [this] {
             fs::remove(backup(1));
             EXPECT_EQ(backUpWithKestrum().exitStatus, 0);
         },
         newBackupTookTheName, true},
        // A file system may give a new file the number of one just removed (ext4 does so at
        // once): the prune must not take the new backup for the one it listed.
        {"a new backup was written under the name of backup 1 as soon as it was removed",
         [this] {
             fs::remove(backup(1));
             writeFile(backup(1), masterText);
         },
         newBackupTookTheName, true},
        {"another prune removed backup 1", [this] { fs::remove(backup(1)); },
         heading + "Backup 1: " + backupPathText(1) +
             " was removed meanwhile by another program\n" + removed2 + "1 backup removed.\n",
         false},
        {"the newest two went: backups 1 and 2 are among the newest now",
         [this] {
             fs::remove(backup(count));
             fs::remove(backup(count - 1));
         },
         heading + "Kept backup 1: " + backupPathText(1) +
             ": other programs removed newer backups meanwhile; it is now among the newest " +
             std::to_string(keep) + "\n" + "Kept backup 2: " + backupPathText(2) +
             ": other programs removed newer backups meanwhile; it is now among the newest " +
             std::to_string(keep) + "\n" + "0 backups removed.\n",
         true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        writeOldBackups(count);
        HeldOutputRun prune =
            station.startStoreWithOutputHeld({"prune", "--keep", std::to_string(keep)});
        ASSERT_TRUE(station.waitUntilOutputWaits(prune));
        test.meanwhile();
        std::string backup1 = fs::exists(backup(1)) ? readFile(backup(1)) : "";
        RunResult result = station.finishHeldOutput(prune);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, test.output);
        EXPECT_EQ(fs::exists(backup(1)), test.keeps1);
        if (test.keeps1) {
            EXPECT_EQ(readFile(backup(1)), backup1);
        }
        EXPECT_EQ(fs::exists(backup(2)), test.output.find(removed2) == std::string::npos);
        for (const fs::path &file : filesIn(station.host(backupFolderPath)))
            EXPECT_EQ(file.extension(), ".bak") << "a file set aside was left: " << file;
    }
}

// Two prunes and a kestrum run started together, round after round, as on a station where a
// scheduled prune meets an engineer's: the backup kestrum makes (the newest) is never lost, and
// each prune ends having done what it says.
TEST_F(StoreToolPruneRaceTest, TwoPrunesAndAKestrumRunStartedTogetherLoseNoNewBackup)
{
    // Fewer under Wine, where each run starts a Windows process.
    const int rounds = stationTarget() == StationTarget::wine ? 8 : 25;
    const int count = 60;
    int lost = 0;
    for (int round = 0; round < rounds; ++round) {
        writeOldBackups(count);
        Station other = station;
        other.work = station.root / "kestrum-work";
        fs::create_directories(other.work);
        StartedRun first = station.startStore({"prune", "--keep", "1"});
        StartedRun kestrum = other.start({"remove", "absent"});
        StartedRun second = station.startStore({"prune", "--keep", "1"});
        RunResult results[] = {station.finish(first), station.finish(second)};
        EXPECT_EQ(other.finish(kestrum).exitStatus, 0);
        for (const RunResult &result : results) {
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_EQ(result.err, "");
        }
        std::vector<fs::path> left = filesIn(station.host(backupFolderPath));
        bool kept = false;
        for (const fs::path &file : left)
            kept = kept || readFile(file) == masterText;
        lost += kept ? 0 : 1;
        // kestrum's backup, and the newest old one when both prunes listed before kestrum's
        // backup was made.
        EXPECT_LE(left.size(), 2u);
    }
    std::printf("prune race: %d rounds of two prunes and a kestrum run, %d new backups lost\n",
                rounds, lost);
    EXPECT_EQ(lost, 0);
}

} // namespace
