// Finding the master store through the registry, and the numbered backup beside it.
#include "tool_test.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{

// A store with an empty first list and a single module, acme34; most tests install it either as
// the master or at the default path.
const StoreSpec oneModule = {{}, {{.name = "acme34"}}};
// The path the tool falls back to when the station has no master store key at all; the tests never
// set a key before using it.
const std::string defaultStorePath =
    "c:\\ProgramData\\IVI Foundation\\IVI\\IviConfigurationStore.xml";

// The log tail of removing a module named "missing", which no store here holds: a warning, then
// DONE, and the tests expect exit status 0 with no write.
std::string missingModuleEnd()
{
    return "\nRemoving Software Module missing...\n"
           "Warning! Software Module missing not found.\n"
           "\nDONE\n";
}

// Drops every line of openingLines before "IviConfig_Initialize", which are the path and backup
// lines, so a test can put its own versions of those two lines first; if the text held no such
// call, erase(0, npos) would leave it empty.
std::string afterBackupLine(int moduleCount)
{
    std::string lines = openingLines(moduleCount);
    lines.erase(0, lines.find("IviConfig_Initialize"));
    return lines;
}

class MasterStoreTest : public ToolTest
{
};

// No setMasterStore call is made, so the station has no registry key and the run must find the
// store at the default path, with its first backup in the ternix folder beside it.
TEST_F(MasterStoreTest, WithoutTheRegistryKeyTheDefaultPathIsUsed)
{
    writeStore(station.host(defaultStorePath), oneModule);
    RunResult result = station.run({"remove", "missing"});
    EXPECT_EQ(result.exitStatus, 0);
    expectLog(result, "IVI Configuration Store file path: " + defaultStorePath + "\n" +
                          "Configuration Store backup created: 'c:\\ProgramData\\IVI "
                          "Foundation\\IVI\\ternix\\IviConfigurationStore-1.bak'\n" +
                          afterBackupLine(1) + missingModuleEnd());
}

TEST_F(MasterStoreTest, RegistryFailuresGiveTheStatusAndAnEmptyPath)
{
    struct Case {
        const char *what;
        std::string value; // empty: the key holds no value
        const char *statusLine;
    };
    // "C:\\" is three characters, so these values are 259 and 2003 long, while the longest taken
    // literally is 3 + 255 = 258.
    const Case cases[] = {
        {"value missing", "", "RegQueryValueEx: 0x00000002\n"},
        {"259 characters", "C:\\" + std::string(256, 'x'), "RegQueryValueEx: 0x000000ea\n"},
        {"far too long", "C:\\" + std::string(2000, 'x'), "RegQueryValueEx: 0x000000ea\n"},
    };
    // A store sits at the default path, yet every failure must print an empty path and "not
    // found": a failed registry read never falls back to the default.
    writeStore(station.host(defaultStorePath), oneModule);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An empty value stands for a key with no value in it, not for an empty string in the
        // value.
        if (c.value.empty())
            station.setMasterStoreKeyWithoutValue();
        else
            station.setMasterStoreValue(c.value);
        RunResult result = station.run({"remove", "acme34"});
        EXPECT_EQ(result.exitStatus, 255);
        // Standard output holds the banner alone, with nothing after it.
        EXPECT_EQ(result.out, bannerText());
        expectLog(result, std::string(c.statusLine) + "IVI Configuration Store file path: \n" +
                              "Error! Configuration Store not found!\n");
    }
}

// A value that is no file of bytes, such as a FIFO no one writes to, is no value: never a wait.
TEST_F(MasterStoreTest, ARegistryValueThatIsAFifoIsNoValue)
{
    if (stationTarget() != StationTarget::posix)
        GTEST_SKIP() << "the registry's stand-in is a POSIX matter";
    writeStore(station.host(defaultStorePath), oneModule);
    station.setMasterStoreKeyWithoutValue();
    // The file inside the station's registry folder that holds the MasterStore value; replacing it
    // with a FIFO that has no writer means any run that waited for its content would hang.
    fs::path value = station.root / "registry/HKEY_LOCAL_MACHINE/SOFTWARE/IVI/ConfigurationServer" /
                     "MasterStore";
    // The expected log is the one a missing value gives.
    ASSERT_EQ(::mkfifo(value.c_str(), 0644), 0);
    RunResult result = station.run({"remove", "acme34"});
    EXPECT_EQ(result.exitStatus, 255);
    expectLog(result, "RegQueryValueEx: 0x00000002\nIVI Configuration Store file path: \n"
                      "Error! Configuration Store not found!\n");
}

// A value file of 3 GB (a sparse file) once ended the run in an uncaught std::bad_alloc, with
// no verdict: it is too long, as one of 2,000 characters is, and read no further than that.
TEST_F(MasterStoreTest, ARegistryValueOfGigabytesIsTooLongAsAnyOther)
{
    if (stationTarget() != StationTarget::posix)
        GTEST_SKIP() << "the registry's stand-in is a POSIX matter";
    writeStore(station.host(defaultStorePath), oneModule);
    station.setMasterStoreValue("C:\\IVI\\IviConfigurationStore.xml");
    // std::uintmax_t(3) << 30 is 3,221,225,472 bytes; resize_file makes the file sparse, so the
    // test needs no such disk space, and the expected status is the one given to values of 259 and
    // 2003 characters.
    fs::resize_file(station.root / "registry/HKEY_LOCAL_MACHINE/SOFTWARE/IVI/ConfigurationServer" /
                        "MasterStore",
                    std::uintmax_t(3) << 30);
    RunResult result = station.run({"remove", "acme34"});
    EXPECT_EQ(result.exitStatus, 255);
    expectLog(result, "RegQueryValueEx: 0x000000ea\nIVI Configuration Store file path: \n"
                      "Error! Configuration Store not found!\n");
}

TEST_F(MasterStoreTest, PathsUpToTheReadCapacityAreTakenLiterally)
{
    struct Case {
        const char *what;
        std::string value;
    };
    // No store is written, so both cases end in "not found", but the log must show the value
    // exactly as set: 258 characters kept whole and %SystemDrive% not expanded.
    const Case cases[] = {
        {"258 characters", "C:\\" + std::string(255, 'y')},
        {"an environment reference", "%SystemDrive%\\IVI\\IviConfigurationStore.xml"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        station.setMasterStoreValue(c.value);
        RunResult result = station.run({"remove", "acme34"});
        EXPECT_EQ(result.exitStatus, 255);
        expectLog(result, "IVI Configuration Store file path: " + c.value + "\n" +
                              "Error! Configuration Store not found!\n");
    }
}

TEST_F(MasterStoreTest, BackupsTakeTheFirstFreeNumber)
{
    struct Case {
        const char *what;
        std::vector<int> files;
        std::vector<int> folders;
        int expected;
        // Numbers whose backup slot gets a symbolic link to a path that does not exist; empty in
        // most cases.
        std::vector<int> danglingLinks = {};
    };
    std::vector<Case> cases = {
        {"first run", {}, {}, 1},
        {"after three", {1, 2, 3}, {}, 4},
        {"a gap is filled", {1, 3}, {}, 2},
        {"a folder counts as taken", {}, {1}, 2},
    };
    // A link to nothing is there, as on Windows: the copy could never take its name.
    if (stationTarget() == StationTarget::posix)
        cases.push_back({"a link to nothing counts as taken", {}, {}, 2, {1}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the backup folder first lets each case start with no backups, so that only the
        // slots the case fills are taken.
        fs::remove_all(station.host(backupFolderPath));
        installMaster(oneModule);
        for (int number : c.files)
            writeFile(backup(number), "old backup " + std::to_string(number));
        for (int number : c.folders)
            fs::create_directories(backup(number));
        for (int number : c.danglingLinks) {
            fs::create_directories(backup(number).parent_path());
            // The link target is never created, so the slot's name exists while anything that
            // follows the link finds nothing.
            fs::create_symlink(station.root / "nothing-here", backup(number));
        }
        RunResult result = station.run({"remove", "missing"});
        EXPECT_EQ(result.exitStatus, 0);
        // The backup line inside openingLines carries c.expected, for example 2 when slots 1 and 3
        // hold files.
        expectLog(result, openingLines(1, c.expected) + missingModuleEnd());
        // Removing "missing" writes nothing, so the new backup must match the master as it stands
        // after the run.
        EXPECT_EQ(readFile(backup(c.expected)), readFile(master()));
        // Backups that already existed keep their old content, so none is overwritten.
        for (int number : c.files)
            EXPECT_EQ(readFile(backup(number)), "old backup " + std::to_string(number));
    }
}

TEST_F(MasterStoreTest, TheNextRunAfterAFilledGapGoesPastTheHighest)
{
    installMaster(oneModule);
    writeFile(backup(1), "1");
    writeFile(backup(3), "3");
    // This first run fills the gap and takes 2, so slots 1 to 3 are all taken and the second run
    // must log 4.
    station.run({"remove", "missing"});
    RunResult result = station.run({"remove", "missing"});
    expectLog(result, openingLines(1, 4) + missingModuleEnd());
}

TEST_F(MasterStoreTest, BackupOfAStoreWithAnotherNameUsesTheStandardName)
{
    writeStore(station.host("C:\\IVI\\master-store.xml"), oneModule);
    station.setMasterStoreValue("C:\\IVI\\master-store.xml");
    RunResult result = station.run({"remove", "missing"});
    EXPECT_EQ(result.exitStatus, 0);
    // The master is named master-store.xml, yet the copy is found under backup(1), the same
    // numbered name that a default store gets.
    EXPECT_EQ(readFile(backup(1)), readFile(station.host("C:\\IVI\\master-store.xml")));
}

TEST_F(MasterStoreTest, AFailedBackupIsReportedAndTheRunGoesOn)
{
    installMaster(oneModule);
    // A plain file takes the place of the backup folder, so the folder cannot be created; the log
    // names the backup it meant to make, and the removal still goes ahead with exit status 0.
    writeFile(station.host(backupFolderPath), "a file where the backup folder belongs");
    RunResult result = station.run({"remove", "missing"});
    EXPECT_EQ(result.exitStatus, 0);
    expectLog(result, "IVI Configuration Store file path: " + masterStorePath + "\n" +
                          "Error! Configuration Store backup failed: '" + backupFolderPath +
                          "\\IviConfigurationStore-1.bak'\n" + afterBackupLine(1) +
                          missingModuleEnd());
}

TEST_F(MasterStoreTest, BackupNamesThatWouldNotFitAreRefused)
{
    struct Case {
        const char *what;
        size_t folderLength; // of the store's folder text
    };
    // The backup name adds 35 characters to the folder text, the folder 7.
    const Case cases[] = {{"backup name too long", 230}, {"backup folder too long", 253}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = "C:";
        while (folder.size() < c.folderLength) {
            // Each step appends a backslash plus at most 60 'd's, sized so the text ends at
            // exactly folderLength. For 230 the sizes go 2, 63, 124, 185, and the last step adds
            // 44 'd's to reach 230.
            size_t length = std::min<size_t>(60, c.folderLength - folder.size() - 1);
            folder.append(1, '\\').append(length, 'd');
        }
        // The store file is named "s" inside that deep folder, and its path is what the registry
        // value points to.
        std::string path = folder + "\\s";
        writeStore(station.host(path), oneModule);
        station.setMasterStoreValue(path);
        RunResult result = station.run({"remove", "missing"});
        EXPECT_EQ(result.exitStatus, 0);
        expectLog(result, "IVI Configuration Store file path: " + path + "\n" +
                              "Error! Configuration Store backup failed\n" + afterBackupLine(1) +
                              missingModuleEnd());
    }
}

TEST_F(MasterStoreTest, AFolderAsMasterStoreCountsAsFoundAndFailsToLoad)
{
    // A value of "C:\" names a folder. It counts as found, since no "not found" line is logged,
    // but the backup fails, deserializing fails, the count is 0 and the module is not found, which
    // ends in FAILED.
    station.setMasterStoreValue("C:\\");
    RunResult result = station.run({"remove", "acme34"});
    EXPECT_EQ(result.exitStatus, 255);
    expectLog(result, "IVI Configuration Store file path: C:\\\n"
                      "Error! Configuration Store backup failed\n"
                      "IviConfig_Initialize(&hCfg): ok\n"
                      "*** Error at: IviConfig_Deserialize(hCfg, cfgStorePath)\n" +
                          anyErrorText +
                          "IviConfig_GetConfigStoreSoftwareModuleCollection(hCfg, &hSmCol): ok\n"
                          "IviConfig_GetConfigStorePublishedAPICollection(hCfg, &hPapiCol): ok\n"
                          "IviConfig_GetSoftwareModuleCount(hSmCol, &cnt): ok\n"
                          "Number of Software Modules: 0\n"
                          "\nRemoving Software Module acme34...\n"
                          "Warning! Software Module acme34 not found.\n"
                          "\nFAILED\n");
}

} // namespace
