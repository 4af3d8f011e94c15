// kestrum-store backups and prune on a master whose backups have gaps in their numbering: what
// each lists, which backups are the newest (by time: kestrum fills gaps), and what prune
// removes and keeps.
#include "store_tool_test.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

std::string fileSize(const fs::path &file)
{
    return std::to_string(fs::file_size(file));
}

std::string backupsHeading()
{
    return "Backups of the master store " + masterStorePath + " in " + backupFolderPath;
}

class StoreToolBackupsTest : public StoreToolTest
{
  protected:
    void SetUp() override
    {
        installMaster(stationStore());
    }

    // Backups 1, 2, 4, 7 and 9, made on days 5, 1, 3, 2 and 4: the newest first are 1, 9, 4,
    // 7, 2.
    void writeGappedBackups() const
    {
        const std::pair<int, int> numberAndDay[] = {{1, 5}, {2, 1}, {4, 3}, {7, 2}, {9, 4}};
        for (const auto &[number, day] : numberAndDay)
            writeBackup(number, {{dmm41}, {{.name = numbered("module", number)}}}, backupTime(day));
    }
};

TEST_F(StoreToolBackupsTest, ListsEachBackupWithItsTimeSizeAndWhetherItLoads)
{
    writeBackup(1, stationStore(), backupTime(3));
    writeBackup(3, {{dmm41}, {{.name = "a"}}}, backupTime(1, 30));
    writeFile(backup(12), "<ConfigurationStore>");
    setBackupTime(12, backupTime(2));
    // Not backups: a folder named like one, a number with a leading zero, another file.
    fs::create_directories(backup(4));
    writeFile(station.host(backupFolderPath + "\\IviConfigurationStore-07.bak"), "");
    writeFile(station.host(backupFolderPath + "\\notes.txt"), "");
    std::string sizes[] = {fileSize(backup(1)), fileSize(backup(3)), fileSize(backup(12))};
    size_t width = std::max({sizes[0].size(), sizes[1].size(), sizes[2].size()});
    auto size = [&](int i) { return std::string(width - sizes[i].size(), ' ') + sizes[i]; };
    expectRun(store({"backups"}), 0,
              backupsHeading() + ":\n" + "   1  " + localTime(backupTime(3)) + "  " + size(0) +
                  " bytes  loads: 2 software modules\n" + "   3  " + localTime(backupTime(1, 30)) +
                  "  " + size(1) + " bytes  loads: 1 software module\n" + "  12  " +
                  localTime(backupTime(2)) + "  " + size(2) +
                  " bytes  does not load: " + loadError(backup(12), backupPathText(12)) + "\n");

    Json expected = {{"masterStore", masterStorePath},
                     {"folder", backupFolderPath},
                     {"backups",
                      {{{"number", 1},
                        {"path", backupPathText(1)},
                        {"time", utcTime(backupTime(3))},
                        {"size", fs::file_size(backup(1))},
                        {"loads", true},
                        {"softwareModules", 2}},
                       {{"number", 3},
                        {"path", backupPathText(3)},
                        {"time", utcTime(backupTime(1, 30))},
                        {"size", fs::file_size(backup(3))},
                        {"loads", true},
                        {"softwareModules", 1}},
                       {{"number", 12},
                        {"path", backupPathText(12)},
                        {"time", utcTime(backupTime(2))},
                        {"size", fs::file_size(backup(12))},
                        {"loads", false},
                        {"error", loadError(backup(12), backupPathText(12))}}}}};
    EXPECT_EQ(jsonOf(store({"backups", "--json"})), expected);
}

TEST_F(StoreToolBackupsTest, NoBackupsYet)
{
    expectRun(store({"backups"}), 0,
              "No backups of the master store " + masterStorePath + " in " + backupFolderPath +
                  ".\n");
    EXPECT_EQ(jsonOf(store({"backups", "--json"}))["backups"], Json::array());
    expectRun(store({"prune", "--keep", "3"}), 0,
              backupsHeading() + ": 0\nKeeping the newest 3: none\nNo backup to remove.\n");
    EXPECT_FALSE(fs::exists(station.host(backupFolderPath)));
}

TEST_F(StoreToolBackupsTest, ADryRunOnlySaysWhatItWouldRemove)
{
    writeGappedBackups();
    expectRun(store({"prune", "--keep", "2", "--dry-run"}), 0,
              backupsHeading() + ": 5\n" + "Keeping the newest 2: 1, 9\n" +
                  "Would remove backup 2: " + backupPathText(2) + "\n" + "Would remove backup 4: " +
                  backupPathText(4) + "\n" + "Would remove backup 7: " + backupPathText(7) + "\n" +
                  "3 backups would be removed; nothing was removed (--dry-run).\n");
    for (int number : {1, 2, 4, 7, 9})
        EXPECT_TRUE(fs::exists(backup(number))) << number;
}

// The newest by time are kept, whatever their numbers; kestrum's next backup then fills the
// first gap, and is the newest.
TEST_F(StoreToolBackupsTest, PruneKeepsTheNewestByTimeAcrossGaps)
{
    writeGappedBackups();
    std::string kept1 = readFile(backup(1));
    std::string kept9 = readFile(backup(9));
    expectRun(store({"prune", "--keep", "2"}), 0,
              backupsHeading() + ": 5\n" + "Keeping the newest 2: 1, 9\n" + "Removed backup 2: " +
                  backupPathText(2) + "\n" + "Removed backup 4: " + backupPathText(4) + "\n" +
                  "Removed backup 7: " + backupPathText(7) + "\n" + "3 backups removed.\n");
    EXPECT_EQ(readFile(backup(1)), kept1);
    EXPECT_EQ(readFile(backup(9)), kept9);
    for (int number : {2, 4, 7})
        EXPECT_FALSE(fs::exists(backup(number))) << number;

    std::string masterText = readFile(master());
    Station kestrumStation = station;
    kestrumStation.work = station.root / "kestrum-work";
    fs::create_directories(kestrumStation.work);
    EXPECT_EQ(kestrumStation.run({"remove", "absent"}).exitStatus, 0);
    EXPECT_EQ(readFile(backup(2)), masterText);
    expectRun(store({"prune", "--keep", "1"}), 0,
              backupsHeading() + ": 3\n" + "Keeping the newest 1: 2\n" +
                  "Removed backup 1: " + backupPathText(1) + "\n" +
                  "Removed backup 9: " + backupPathText(9) + "\n" + "2 backups removed.\n");
    EXPECT_EQ(readFile(backup(2)), masterText);
    expectRun(store({"prune", "--keep", "5"}), 0,
              backupsHeading() + ": 1\nKeeping the newest 5: 2\nNo backup to remove.\n");
}

// A file may carry a time far past what a count of nanoseconds in 64 bits holds (past
// 2262-04-11): a bad clock, a file from elsewhere. Its time is shown as it is, and it is the
// newest.
TEST_F(StoreToolBackupsTest, ATimeFarAheadIsShownAndTakenAsTheNewest)
{
    const int64_t farAhead = 15032385535; // in 2446
    for (int number : {1, 2, 3})
        writeBackup(number, {{dmm41}, {{.name = numbered("module", number)}}}, backupTime(number));
    const struct timespec times[2] = {{static_cast<time_t>(farAhead), 0},
                                      {static_cast<time_t>(farAhead), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, backup(2).c_str(), times, 0), 0);
    std::string size = fileSize(backup(1));
    std::string lines;
    for (int number : {1, 2, 3})
        lines += "  " + std::to_string(number) + "  " +
                 localTime(number == 2 ? farAhead : backupTime(number)) + "  " + size +
                 " bytes  loads: 1 software module\n";
    expectRun(store({"backups"}), 0, backupsHeading() + ":\n" + lines);
    EXPECT_EQ(jsonOf(store({"backups", "--json"}))["backups"][1]["time"], utcTime(farAhead));
    expectRun(store({"prune", "--keep", "1", "--dry-run"}), 0,
              backupsHeading() + ": 3\nKeeping the newest 1: 2\n" + "Would remove backup 1: " +
                  backupPathText(1) + "\nWould remove backup 3: " + backupPathText(3) +
                  "\n2 backups would be removed; nothing was removed (--dry-run).\n");
}

// A file system that keeps whole seconds gives backups made within one second the same time, and
// kestrum fills gaps: an import after a prune may take number 1 in the second that made 5. Which
// was made last cannot be told, so `latest` asks for a number and prune keeps both.
TEST_F(StoreToolBackupsTest, BackupsOfOneSecondAreNeitherGuessedNorRemoved)
{
    for (int number : {1, 4, 5})
        writeBackup(number, {{dmm41}, {{.name = numbered("module", number)}}},
                    backupTime(number == 4 ? 1 : 2));
    std::string masterBefore = readFile(master());
    expectFailure(store({"restore", "latest", "--yes"}),
                  "the file times cannot tell which backup was made last: backup 5 or backup 1 "
                  "(made within the time resolution of the file system, or one of them carries "
                  "the time of a file removed before it was made); name the backup by its number");
    EXPECT_EQ(readFile(master()), masterBefore);
    expectFailure(store({"diff", "latest"}),
                  "the file times cannot tell which backup was made last: backup 5 or backup 1 "
                  "(made within the time resolution of the file system, or one of them carries "
                  "the time of a file removed before it was made); name the backup by its number");
    const std::string alsoKeeping = "Also keeping 1: the file times cannot tell whether it was "
                                    "made before the newest 1\n";
    expectRun(store({"prune", "--keep", "1"}), 0,
              backupsHeading() + ": 3\nKeeping the newest 1: 5\n" + alsoKeeping +
                  "Removed backup 4: " + backupPathText(4) + "\n1 backup removed.\n");
    for (int number : {1, 5})
        EXPECT_TRUE(fs::exists(backup(number))) << number;
    expectRun(store({"prune", "--keep", "1"}), 0,
              backupsHeading() + ": 2\nKeeping the newest 1: 5\n" + alsoKeeping +
                  "No backup to remove.\n");
}

// A prune killed between setting a backup aside and removing it leaves the backup under a name
// that is no backup's. The next prune gives it its name back (or the first free number, when
// that is taken), and leaves alone one that a live prune still holds.
TEST_F(StoreToolBackupsTest, APruneCutShortLeavesNoBackupAside)
{
    if (stationTarget() != StationTarget::posix)
        GTEST_SKIP() << "the times and locks of the POSIX build's files";
    for (int number : {1, 2})
        writeBackup(number, {{dmm41}, {{.name = numbered("module", number)}}}, backupTime(number));
    // A process id that no process has.
    auto aside = [this](int number) {
        return station.host(backupPathText(number) + ".pruning-4000000000");
    };
    auto setAside = [&](int number, const std::string &content, int day) {
        writeFile(aside(number), content);
        const struct timespec times[2] = {{static_cast<time_t>(backupTime(day)), 0},
                                          {static_cast<time_t>(backupTime(day)), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, aside(number).c_str(), times, 0), 0);
    };
    setAside(3, "backup 3 set aside", 3);
    setAside(1, "another backup 1 set aside", 4);
    writeFile(aside(5), "backup 5 held by a live prune");
    int held = open(aside(5).c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    expectRun(store({"prune", "--keep", "5"}), 0,
              "Put back " + backupPathText(3) +
                  ": a prune that was cut short had set it aside (its name " + backupPathText(1) +
                  " is taken)\n" + "Put back " + backupPathText(4) +
                  ": a prune that was cut short had set it aside (its name " + backupPathText(3) +
                  " is taken)\n" + backupsHeading() + ": 4\n" +
                  "Keeping the newest 5: " + "3, 4, 2, 1\nNo backup to remove.\n");
    EXPECT_EQ(readFile(backup(3)), "another backup 1 set aside");
    EXPECT_EQ(readFile(backup(4)), "backup 3 set aside");
    EXPECT_EQ(readFile(aside(5)), "backup 5 held by a live prune");
    close(held);
}

// Prune removes backup files only: a folder named like a backup is no backup, and the master
// store is never touched.
TEST_F(StoreToolBackupsTest, PruneTouchesNothingButBackups)
{
    writeBackup(1, stationStore(), backupTime(1));
    writeBackup(2, stationStore(), backupTime(2));
    fs::create_directories(backup(3));
    std::string masterText = readFile(master());
    expectRun(store({"prune", "--keep", "1"}), 0,
              backupsHeading() + ": 2\nKeeping the newest 1: 2\nRemoved backup 1: " +
                  backupPathText(1) + "\n1 backup removed.\n");
    EXPECT_TRUE(fs::is_directory(backup(3)));
    EXPECT_EQ(readFile(master()), masterText);
}

// Prune's JSON names each backup and what became of it; a dry run only says it would go.
TEST_F(StoreToolBackupsTest, PruneAsJson)
{
    writeGappedBackups();
    auto pruned = [](int number, const char *outcome) {
        return Json{{"number", number}, {"path", backupPathText(number)}, {"outcome", outcome}};
    };
    Json expected = {
        {"masterStore", masterStorePath},
        {"folder", backupFolderPath},
        {"backups", 5},
        {"keep", 2},
        {"dryRun", true},
        {"kept", {1, 9}},
        {"pruned",
         {pruned(2, "wouldBeRemoved"), pruned(4, "wouldBeRemoved"), pruned(7, "wouldBeRemoved")}}};
    RunResult dryRun = store({"prune", "--keep", "2", "--dry-run", "--json"});
    EXPECT_EQ(dryRun.exitStatus, 0);
    EXPECT_EQ(jsonOf(dryRun), expected);
    for (int number : {1, 2, 4, 7, 9})
        EXPECT_TRUE(fs::exists(backup(number))) << number;
    expected["dryRun"] = false;
    expected["pruned"] = {pruned(2, "removed"), pruned(4, "removed"), pruned(7, "removed")};
    RunResult run = store({"prune", "--keep", "2", "--json"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(jsonOf(run), expected);
    for (int number : {2, 4, 7})
        EXPECT_FALSE(fs::exists(backup(number))) << number;
}

// Without a master store every subcommand that needs one fails alike, naming where it looked.
// Where the registry names the master and its folder is there, its backups are still listed and
// pruned (a restore can bring it back).
TEST_F(StoreToolBackupsTest, AMissingMasterFailsEverySubcommandThatNeedsIt)
{
    writeGappedBackups();
    const std::string defaultPath =
        "c:\\ProgramData\\IVI Foundation\\IVI\\IviConfigurationStore.xml";
    station.removeMasterStoreKey();
    const std::vector<std::vector<std::string>> runs = {{"list"},
                                                        {"show", "acme34"},
                                                        {"backups"},
                                                        {"backups", "--json"},
                                                        {"diff", "-1"},
                                                        {"diff", "latest", "-2"},
                                                        {"prune", "--keep", "1"},
                                                        {"restore", "1", "--yes"}};
    for (const std::vector<std::string> &arguments : runs) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        expectFailure(store(arguments), missingMaster(defaultPath));
    }
    installMaster(stationStore());
    fs::remove(master());
    expectFailure(store({"list"}), missingMaster(masterStorePath));
    EXPECT_EQ(store({"backups"}).exitStatus, 0);
    EXPECT_EQ(store({"prune", "--keep", "5"}).exitStatus, 0);
}

} // namespace
