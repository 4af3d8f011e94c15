// kestrum-store restore: backup N's content over the master store, after a new backup of the
// master by kestrum's rules, with the backups numbered with gaps; the confirmation on a
// terminal; and every bad input, each refused with nothing changed.
#include "store_tool_test.h"

#include <cstdlib>
#include <functional>

namespace fs = std::filesystem;

namespace
{

// The master (stationStore) as backup 1 holds an older state of it.
StoreSpec olderStore()
{
    StoreSpec older = stationStore();
    older.modules.pop_back();
    older.modules[0].description = "Acme 34 multimeter (old)";
    older.modules[0].components.pop_back();
    return older;
}

std::string restoreLines(int number, int changes, int newBackup)
{
    std::string n = std::to_string(number);
    return "Backup " + n + ": " + backupPathText(number) + ", 1 software module.\n" +
           "Restoring it over the master store " + masterStorePath + " makes " +
           std::to_string(changes) + " changes (kestrum-store diff -" + n + " shows them).\n" +
           "Backed up the master store first: " + backupPathText(newBackup) + "\n";
}

std::string restoredLine(int number)
{
    return "Restored backup " + std::to_string(number) + ": the master store holds its content.\n";
}

class StoreToolRestoreTest : public StoreToolTest
{
  protected:
    void SetUp() override
    {
        installMaster(stationStore());
        // Backups 1 and 3: the restore's own backup of the master fills the gap.
        writeBackup(1, olderStore(), backupTime(1));
        writeBackup(3, stationStore(), backupTime(2));
    }
};

TEST_F(StoreToolRestoreTest, BringsBackTheBackupAfterBackingUpTheMaster)
{
    std::string masterBefore = readFile(master());
    std::string backup1 = readFile(backup(1));
    expectRun(store({"restore", "1", "--yes"}), 0, restoreLines(1, 3, 2) + restoredLine(1));
    EXPECT_EQ(describe(readStore(master())), describe(olderStore()));
    EXPECT_EQ(readFile(backup(2)), masterBefore);
    EXPECT_EQ(readFile(backup(1)), backup1);
    EXPECT_FALSE(fs::exists(backup(4)));
    // What the restore replaced is the backup it made; kestrum's next backup comes after it.
    expectRun(store({"diff", "-2", "-3"}), 0,
              "A: " + backupPathText(2) + " (backup 2)\nB: " + backupPathText(3) +
                  " (backup 3)\n\nNo differences between A and B.\n");
    EXPECT_EQ(station.run({"remove", "absent"}).exitStatus, 0);
    EXPECT_TRUE(fs::exists(backup(4)));
}

// The same restore told in one JSON document, and one that the master's lost state makes anew.
TEST_F(StoreToolRestoreTest, AsJson)
{
    RunResult result = store({"restore", "1", "--yes", "--json"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    Json backup1 = {{"number", 1}, {"path", backupPathText(1)}, {"softwareModules", 1}};
    EXPECT_EQ(jsonOf(result), Json({{"masterStore", masterStorePath},
                                    {"masterExisted", true},
                                    {"backup", backup1},
                                    {"changes", 3},
                                    {"masterBackup", backupPathText(2)},
                                    {"restored", true}}));
    EXPECT_EQ(describe(readStore(master())), describe(olderStore()));
    fs::remove(master());
    result = store({"restore", "1", "--yes", "--json"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(jsonOf(result), Json({{"masterStore", masterStorePath},
                                    {"masterExisted", false},
                                    {"backup", backup1},
                                    {"changes", nullptr},
                                    {"masterBackup", nullptr},
                                    {"restored", true}}));
}

TEST_F(StoreToolRestoreTest, TheNewestBackupAndTheDashForm)
{
    // The newest is 3 (day 2), the master's own content: the restore changes nothing in it.
    expectRun(store({"restore", "latest", "--yes"}), 0,
              "Backup 3: " + backupPathText(3) + ", 2 software modules.\n" +
                  "Restoring it over the master store " + masterStorePath +
                  " makes 0 changes (kestrum-store diff -3 shows them).\n" +
                  "Backed up the master store first: " + backupPathText(2) + "\n" +
                  restoredLine(3));
    expectRun(store({"restore", "-1", "--yes"}), 0, restoreLines(1, 3, 4) + restoredLine(1));
    EXPECT_EQ(describe(readStore(master())), describe(olderStore()));
}

// A value of a type the library does not read is content all the same: the restore counts its
// change before it makes it, and checks it after.
TEST_F(StoreToolRestoreTest, CountsWhatTheLibraryDoesNotShow)
{
    const std::string withRange =
        "<ConfigurationStore formatVersion=\"1\"><SoftwareModules><SoftwareModule name=\"acme34\">"
        "<DataComponent name=\"Range\" type=\"Enum\" value=\"300V\"/>"
        "</SoftwareModule></SoftwareModules></ConfigurationStore>\n";
    std::string older = withRange;
    older.replace(older.find("300V"), 4, "10V");
    writeFile(master(), withRange);
    writeFile(backup(1), older);
    expectRun(store({"restore", "1", "--yes"}), 0,
              "Backup 1: " + backupPathText(1) + ", 1 software module.\n" +
                  "Restoring it over the master store " + masterStorePath +
                  " makes 1 change (kestrum-store diff -1 shows them).\n" +
                  "Backed up the master store first: " + backupPathText(2) + "\n" +
                  restoredLine(1));
    EXPECT_NE(readFile(master()).find("value=\"10V\""), std::string::npos);
    EXPECT_EQ(readFile(backup(2)), withRange);
}

TEST_F(StoreToolRestoreTest, AskedAtATerminalItGoesOnOnlyWhenTold)
{
    if (stationTarget() == StationTarget::wine)
        GTEST_SKIP() << "the Wine station has no terminal to type at";
    const std::string question =
        "Replace the master store " + masterStorePath + " with backup 1? [y/N] ";
    std::string masterBefore = readFile(master());
    // No, nothing, the end of input (^D), and anything but yes.
    for (const char *answer : {"n\n", "\n", "\x04", "yess\n"}) {
        SCOPED_TRACE(testing::PrintToString(answer));
        RunResult declined = station.runStoreAtTerminal({"restore", "1"}, answer);
        std::string shown = restoreLines(1, 3, 2);
        shown.erase(shown.find("Backed up"));
        expectRun(declined, 1, shown,
                  question + "kestrum-store: not confirmed; nothing was changed\n");
        EXPECT_EQ(readFile(master()), masterBefore);
        EXPECT_FALSE(fs::exists(backup(2)));
    }
    // With --json the document says that nothing was restored.
    RunResult declined = station.runStoreAtTerminal({"restore", "1", "--json"}, "n\n");
    EXPECT_EQ(declined.exitStatus, 1);
    EXPECT_EQ(declined.err, question + "kestrum-store: not confirmed; nothing was changed\n");
    Json document = jsonOf(declined);
    EXPECT_EQ(document["restored"], false);
    EXPECT_EQ(document["masterBackup"], nullptr);
    EXPECT_FALSE(fs::exists(backup(2)));
    expectRun(station.runStoreAtTerminal({"restore", "1"}, "Yes\n"), 0,
              restoreLines(1, 3, 2) + restoredLine(1), question);
    EXPECT_EQ(describe(readStore(master())), describe(olderStore()));
}

TEST_F(StoreToolRestoreTest, BadInputChangesNothing)
{
    writeFile(backup(5), "<ConfigurationStore><SoftwareModules>");
    setBackupTime(5, backupTime(3));
    struct Case {
        const char *what;
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {"a backup that does not exist",
         {"restore", "2", "--yes"},
         "there is no backup 2 of the master store in " + backupFolderPath},
        {"a backup that does not load",
         {"restore", "5", "--yes"},
         "backup 5 (" + backupPathText(5) + ") does not load: " +
             loadError(backup(5), backupPathText(5)) + "; nothing was changed"},
        {"the newest backup, which does not load",
         {"restore", "latest", "--yes"},
         "backup 5 (" + backupPathText(5) + ") does not load: " +
             loadError(backup(5), backupPathText(5)) + "; nothing was changed"},
    };
    std::string masterBefore = readFile(master());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        expectFailure(store(c.arguments), c.message);
        EXPECT_EQ(readFile(master()), masterBefore);
        EXPECT_FALSE(fs::exists(backup(2)));
    }
}

// A master near the library's limit fills much of a 32-bit process's address space: the restore
// compares it with its backup a piece at a time, never holding either whole. Shown here in an
// address space of `room` bytes, enough for the run and a 48 MiB master once, but not twice.
TEST_F(StoreToolRestoreTest, ALargeMasterIsComparedWithoutHoldingItWhole)
{
    if (stationTarget() != StationTarget::posix || std::getenv("KESTRUM_TEST_WRAPPER") != nullptr ||
        KESTRUM_SANITIZED)
        GTEST_SKIP() << "the POSIX build's own runs, in an address space of a given size";
    const std::string room = std::to_string(160ull << 20);
    auto restoreInRoom = [&] {
        setenv("KESTRUM_TEST_WRAPPER", ("prlimit --as=" + room).c_str(), 1);
        RunResult result = store({"restore", "1", "--yes"});
        unsetenv("KESTRUM_TEST_WRAPPER");
        return result;
    };
    if (restoreInRoom().exitStatus != 0)
        GTEST_SKIP() << "the run itself needs more room on this machine";
    // Not a store: the library reads only its first bytes.
    const std::string large(48u << 20, 'x');
    writeFile(master(), large);
    RunResult result = restoreInRoom();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.ends_with(restoredLine(1))) << result.out;
    EXPECT_TRUE(readFile(backup(4)) == large);
    EXPECT_EQ(describe(readStore(master())), describe(olderStore()));
}

// A lost master is when a backup is wanted most: with the registry naming it and its folder
// there, the restore makes it anew (there is nothing to back up first).
TEST_F(StoreToolRestoreTest, BringsBackALostMaster)
{
    std::string backup1 = readFile(backup(1));
    fs::remove(master());
    expectRun(store({"restore", "1", "--yes"}), 0,
              "Backup 1: " + backupPathText(1) + ", 1 software module.\n" + "The master store " +
                  masterStorePath +
                  " does not exist: the restore makes it anew with the backup's content.\n" +
                  "Nothing to back up first: the master store does not exist.\n" + restoredLine(1));
    EXPECT_EQ(describe(readStore(master())), describe(olderStore()));
    EXPECT_EQ(readFile(backup(1)), backup1);
    EXPECT_FALSE(fs::exists(backup(2)));
    EXPECT_EQ(sideFilesOfTheMaster(), std::vector<std::string>{});
    EXPECT_EQ(station.run({"remove", "absent"}).exitStatus, 0);
}

// The library's save of a lost master fails: the master is still missing, and nothing is left
// beside it.
TEST_F(StoreToolRestoreTest, ALostMasterThatCannotBeSavedStaysMissing)
{
    fs::remove(master());
    expectRun(
        store({"restore", "1", "--yes"}, {{"IVICONFIG_FAIL_OPERATION", "IviConfig_Serialize"}}), 1,
        "Backup 1: " + backupPathText(1) + ", 1 software module.\n" + "The master store " +
            masterStorePath +
            " does not exist: the restore makes it anew with the backup's content.\n" +
            "Nothing to back up first: the master store does not exist.\n",
        "kestrum-store: backup 1 could not be written over the master store: injected "
        "failure; the master store is still missing\n");
    EXPECT_FALSE(fs::exists(master()));
    EXPECT_EQ(sideFilesOfTheMaster(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(backup(2)));
}

// The library's save renamed the backup's content over the master but could not flush the
// folder: the restore fails, and says that the master holds the backup now (or was made anew),
// which a power loss may undo. The master is brought back through two saves (its renewal, then
// the backup's content), so the folder flush of the second fails.
TEST_F(StoreToolRestoreTest, AMasterReplacedButNotMadeDurableIsToldAsItIs)
{
    const std::string notDurable =
        "IviConfig_Serialize: '" + masterStorePath +
        "' now holds the new content, but its folder could not be flushed to disk (Input/output "
        "error): a power loss may undo the change";
    std::string masterBefore = readFile(master());
    expectRun(store({"restore", "1", "--yes"}, {{"IVICONFIG_IO_ERROR_AT", "flush-folder#2"}}), 1,
              restoreLines(1, 3, 2),
              "kestrum-store: the master store holds backup 1's content now, but it may not "
              "survive a power loss: " +
                  notDurable + "; what it held before is " + backupPathText(2) + "\n");
    EXPECT_EQ(describe(readStore(master())), describe(olderStore()));
    EXPECT_EQ(readFile(backup(2)), masterBefore);

    fs::remove(master());
    RunResult lost =
        store({"restore", "1", "--yes", "--json"}, {{"IVICONFIG_IO_ERROR_AT", "flush-folder"}});
    EXPECT_EQ(lost.exitStatus, 1);
    EXPECT_EQ(lost.err, "kestrum-store: the master store was made anew with backup 1's content, "
                        "but it may not survive a power loss: " +
                            notDurable + "\n");
    EXPECT_EQ(jsonOf(lost)["restored"], true);
    EXPECT_EQ(describe(readStore(master())), describe(olderStore()));
    EXPECT_EQ(sideFilesOfTheMaster(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(backup(4)));
}

// Without the registry value, or without the master's folder, there is no master to bring back:
// nothing is written anywhere.
TEST_F(StoreToolRestoreTest, RefusesAMissingMasterThatTheRegistryDoesNotPlace)
{
    const std::string elsewhere = "C:\\Gone\\IviConfigurationStore.xml";
    const std::string defaultPath =
        "c:\\ProgramData\\IVI Foundation\\IVI\\IviConfigurationStore.xml";
    struct Case {
        const char *what;
        std::function<void()> arrange;
        std::string message;
    };
    const Case cases[] = {
        {"no registry key: the default path, whose folder is not there",
         [this] { station.removeMasterStoreKey(); }, missingMaster(defaultPath)},
        {"the registry names a master in a folder that does not exist",
         [this, elsewhere] { station.setMasterStoreValue(elsewhere); }, missingMaster(elsewhere)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(master());
        c.arrange();
        expectFailure(store({"restore", "1", "--yes"}), c.message);
        EXPECT_FALSE(fs::exists(master()));
        EXPECT_FALSE(fs::exists(station.host(elsewhere)));
        EXPECT_FALSE(fs::exists(station.host(defaultPath)));
        EXPECT_FALSE(fs::exists(backup(2)));
    }
}

// A restore never replaces the master without a backup of it: here the next backup's name
// would not fit (backups 1 to 9 fill the numbers of one digit, and the folder's path leaves room
// for one digit only).
TEST_F(StoreToolRestoreTest, WithoutABackupOfTheMasterNothingIsRestored)
{
    const std::string folder = "C:\\" + std::string(221, 'f');
    const std::string longMaster = folder + "\\IviConfigurationStore.xml";
    const std::string longBackups = folder + "\\ternix";
    ASSERT_EQ((longBackups + "\\IviConfigurationStore-9.bak").size(), 259u);
    writeStore(station.host(longMaster), stationStore());
    station.setMasterStoreValue(longMaster);
    for (int number = 1; number <= 9; ++number)
        writeStore(station.host(longBackups + "\\IviConfigurationStore-" + std::to_string(number) +
                                ".bak"),
                   olderStore());
    std::string masterBefore = readFile(station.host(longMaster));
    RunResult result = store({"restore", "1", "--yes"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              "kestrum-store: the master store could not be backed up; nothing was restored\n");
    EXPECT_EQ(readFile(station.host(longMaster)), masterBefore);
}

} // namespace
