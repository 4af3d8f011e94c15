// kestrum-store restore of a lost master, as the users around a station meet it: the master
// made anew belongs to whom the backup belongs, with its mode and access control list, whoever
// restores it and with whatever umask; what a killed restore leaves beside the master is named
// by backups and check, and removed by the next restore or save; and a restore that did its work
// says so, also when it cannot compare the master with the backup afterwards.
#include "held_runs.h"
#include "import_transcript.h"
#include "other_users.h"
#include "paired_runs.h"
#include "store_tool_test.h"

#include <algorithm>
#include <sys/acl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{

// Numbers that no account of the machine uses.
constexpr unsigned storeOwner = 47401;
constexpr unsigned storeGroup = 47400;
constexpr unsigned ownerGroup = 47411;
// A restorer in the store's group, and one outside it.
const UserIdentity groupMember = {47402, 47412, {47412, storeGroup}};
const UserIdentity outsider = {47403, 47413, {47413}};
constexpr unsigned rootUser = 0;

std::string lostMasterLines()
{
    return "Backup 1: " + backupPathText(1) + ", 1 software module.\nThe master store " +
           masterStorePath +
           " does not exist: the restore makes it anew with the backup's content.\n"
           "Nothing to back up first: the master store does not exist.\n";
}

const std::string restoredLine = "Restored backup 1: the master store holds its content.\n";

struct Ownership {
    unsigned user = 0;
    unsigned group = 0;
    unsigned mode = 0;
    bool operator==(const Ownership &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Ownership &owned)
{
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", owned.mode);
    return out << owned.user << ":" << owned.group << " " << mode;
}

Ownership ownershipOf(const fs::path &path)
{
    struct stat info = {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return {info.st_uid, info.st_gid, info.st_mode & 07777};
}

std::string accessControlList(const fs::path &path)
{
    acl_t list = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (list == nullptr)
        return "none";
    char *text = acl_to_text(list, nullptr);
    std::string result = text == nullptr ? "" : text;
    acl_free(text);
    acl_free(list);
    return result;
}

bool setAccessControlList(const fs::path &path, const std::string &text)
{
    acl_t list = acl_from_text(text.c_str());
    bool set = list != nullptr && acl_set_file(path.c_str(), ACL_TYPE_ACCESS, list) == 0;
    acl_free(list);
    return set;
}

// The umask of this process, and so of the runs it starts, for a while.
class UmaskFor
{
  public:
    explicit UmaskFor(mode_t mask) : before(::umask(mask)) {}
    ~UmaskFor()
    {
        ::umask(before);
    }

  private:
    mode_t before;
};

class StoreToolLostMasterTest : public StoreToolTest
{
  protected:
    void SetUp() override
    {
        installMaster(stationStore());
        StoreSpec older = stationStore();
        older.modules.pop_back();
        writeBackup(1, older, backupTime(1));
        writeBackup(3, stationStore(), backupTime(2));
    }

    std::vector<std::string> sortedSideFiles() const
    {
        std::vector<std::string> names = sideFilesOfTheMaster();
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Users of other accounts restore: the station must lie where every user may enter.
class StoreToolLostMasterOwnerTest : public StoreToolLostMasterTest
{
  protected:
    StoreToolLostMasterOwnerTest()
    {
        removeStation(station);
        station = makeStation(stationsFolderForOtherUsers());
    }

    void SetUp() override
    {
        std::string why = whyNoRunsAs({storeOwner, groupMember.user, outsider.user},
                                      {storeGroup, ownerGroup, groupMember.group, outsider.group});
        if (!why.empty())
            GTEST_SKIP() << why;
        StoreToolLostMasterTest::SetUp();
        openStationToOthers(station);
        // Every restorer may make files beside the master and read the backups' folder.
        fs::permissions(master().parent_path(), fs::perms::all);
        fs::permissions(station.host(backupFolderPath), fs::perms::all);
        fs::remove(master());
    }
};

// The master made anew takes the backup's owner, group and mode whatever the restorer's umask;
// a restorer that may not give them says so, and the master is open to no more users than the
// backup: its group loses what the backup's group has where it is another group.
TEST_F(StoreToolLostMasterOwnerTest, TheNewMasterBelongsToWhomTheBackupBelongs)
{
    struct Case {
        const char *what;
        Ownership backup;
        mode_t umask;
        std::optional<UserIdentity> restorer; // none: root
        Ownership master;
    };
    const Case cases[] = {
        {"root with umask 077",
         {storeOwner, ownerGroup, 0640},
         077,
         {},
         {storeOwner, ownerGroup, 0640}},
        {"root with umask 022, a private backup",
         {rootUser, rootUser, 0600},
         022,
         {},
         {rootUser, rootUser, 0600}},
        {"root, a read-only backup",
         {storeOwner, ownerGroup, 0440},
         022,
         {},
         {storeOwner, ownerGroup, 0440}},
        {"a member of the backup's group",
         {storeOwner, storeGroup, 0640},
         022,
         groupMember,
         {groupMember.user, storeGroup, 0640}},
        {"a user outside the backup's group",
         {storeOwner, storeGroup, 0644},
         0,
         outsider,
         {outsider.user, outsider.group, 0604}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(master());
        setOwner(backup(1), c.backup.user, c.backup.group, c.backup.mode);
        UmaskFor umask(c.umask);
        RunResult run = c.restorer ? station.runAs(*c.restorer, {"restore", "1", "--yes"},
                                                   Program::kestrumStore)
                                   : store({"restore", "1", "--yes"});
        std::string ownerLine;
        if (c.restorer) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", c.master.mode);
            ownerLine = "Backup 1 belongs to user " + std::to_string(c.backup.user) + ", group " +
                        std::to_string(c.backup.group) +
                        ", which this user may not give the master store: it belongs to user " +
                        std::to_string(c.master.user) + ", group " +
                        std::to_string(c.master.group) + ", with mode " + mode +
                        ", open to no more users than the backup.\n";
        }
        expectRun(run, 0, lostMasterLines() + restoredLine + ownerLine);
        EXPECT_EQ(ownershipOf(master()), c.master);
        EXPECT_EQ(sideFilesOfTheMaster(), std::vector<std::string>{});
    }
}

// The backup's access control list comes with it: a named user it lets read the store may read
// the master made anew, and the folder's default list adds nothing.
TEST_F(StoreToolLostMasterOwnerTest, TheNewMasterHasTheBackupsAccessControlList)
{
    setOwner(backup(1), storeOwner, storeGroup, 0640);
    const std::string list = "user::rw-\nuser:47403:r--\ngroup::r--\nmask::r--\nother::---\n";
    if (!setAccessControlList(backup(1), list))
        GTEST_SKIP() << "the file system of the station has no access control lists";
    ASSERT_TRUE(
        setAccessControlList(master().parent_path(), "user::rwx\ngroup::rwx\nother::rwx\n"));
    acl_t folderDefault =
        acl_from_text("user::rwx\nuser:47402:rw-\ngroup::rwx\nmask::rwx\nother::rwx\n");
    ASSERT_EQ(acl_set_file(master().parent_path().c_str(), ACL_TYPE_DEFAULT, folderDefault), 0);
    acl_free(folderDefault);
    UmaskFor umask(077);
    expectRun(store({"restore", "1", "--yes"}), 0, lostMasterLines() + restoredLine);
    EXPECT_EQ(accessControlList(master()), list);
    EXPECT_EQ(ownershipOf(master()), (Ownership{storeOwner, storeGroup, 0640}));
}

// Where a restore is killed, after the library wrote the side file's temporary file or after
// the side file has the backup's content: a whole copy of the store is left beside the master.
struct KillPoint {
    const char *what;
    const char *step;
    std::vector<std::string> (*leftNames)(int processId);
};

std::string sideFileName(int processId)
{
    std::string name = ".IviConfigurationStore.xml.";
    return name.append(std::to_string(processId)).append(".1.restore");
}

// The temporary file of the library's save to the side file.
std::string sideFileTemporaryName(int processId)
{
    std::string name = ".";
    return name.append(sideFileName(processId))
        .append(".")
        .append(std::to_string(processId))
        .append(".1.tmp");
}

const KillPoint killPoints[] = {
    {"before the library renames its temporary file", "confirmed",
     [](int id) {
         return std::vector<std::string>{sideFileTemporaryName(id), sideFileName(id)};
     }},
    {"before the side file takes the master's name", "renamed",
     [](int id) { return std::vector<std::string>{sideFileName(id)}; }},
};

std::string leftBehindLines(const std::vector<std::string> &names)
{
    std::string text = "Left beside the master store by runs that were cut short:\n";
    for (const std::string &name : names)
        text.append("  C:\\IVI\\").append(name).append("\n");
    return text;
}

// The files a killed restore left are named by backups and check, and go with the next restore
// of the master, or the next save of it by kestrum.
TEST_F(StoreToolLostMasterTest, WhatAKilledRestoreLeftIsNamedUntilTheNextSaveRemovesIt)
{
    if (stationTarget() != StationTarget::posix)
        GTEST_SKIP() << "the test kills a run";
    // What backups and check say of a lost master with nothing left beside it.
    fs::remove(master());
    const std::string backupsBefore = store({"backups"}).out;
    const std::string checkBefore = store({"check"}).out;
    const std::string verdict = "\nVerdict: ";
    ASSERT_NE(checkBefore.find(verdict), std::string::npos);
    writeStore(station.host("C:\\drivers\\nova.xml"), {{}, {{.name = "nova"}}});
    installMaster(stationStore());
    std::string masterBytes = readFile(master());
    for (const KillPoint &point : killPoints) {
        for (bool byImport : {false, true}) {
            SCOPED_TRACE(std::string(point.what) +
                         (byImport ? ", then an import" : ", then a restore"));
            installMaster(stationStore());
            fs::remove(backup(2));
            fs::remove(master());
            Gate gate = makeGate(station, "killed");
            StartedRun killed = station.startStore(
                {"restore", "1", "--yes"},
                {{"IVICONFIG_HOLD_AT", point.step}, {"IVICONFIG_HOLD_GATE", gate.setting}});
            ASSERT_TRUE(waitForFile(gate.waiting)) << "the restore never got there";
            // Held, its files are a live run's: nobody names them as left behind.
            expectRun(store({"backups"}), 0, backupsBefore);
            station.kill(killed);
            std::vector<std::string> left = point.leftNames(killed.processId);
            std::sort(left.begin(), left.end());
            ASSERT_EQ(sortedSideFiles(), left);

            expectRun(store({"backups"}), 0, backupsBefore + leftBehindLines(left));
            Json leftInJson = Json::array();
            for (const std::string &name : left)
                leftInJson.push_back("C:\\IVI\\" + name);
            EXPECT_EQ(jsonOf(store({"backups", "--json"}))["leftBehind"], leftInJson);
            std::string withLeftBehind = checkBefore;
            std::string leftLines = "\n";
            leftLines += leftBehindLines(left);
            withLeftBehind.insert(checkBefore.find(verdict), leftLines);
            expectRun(store({"check"}), 0, withLeftBehind);

            if (byImport) {
                writeFile(master(), masterBytes);
                RunResult import = station.run({"C:\\drivers\\nova.xml"});
                EXPECT_EQ(import.exitStatus, 0);
                expectLog(import, openingLines(2, 2) + importLines("nova") + successfulEnd());
                fs::remove(station.work / "log.txt");
            } else {
                expectRun(store({"restore", "1", "--yes"}), 0, lostMasterLines() + restoredLine);
            }
            EXPECT_EQ(sideFilesOfTheMaster(), std::vector<std::string>{});
            if (!byImport)
                expectRun(store({"backups"}), 0, backupsBefore);
        }
    }
}

// A restore held inside its save while a second restore brings the master back: the second
// leaves the first's files alone, and the first, let go, finds the master made and removes its
// own side file.
TEST_F(StoreToolLostMasterTest, ALiveRestoresFilesAreLeftAlone)
{
    for (const KillPoint &point : killPoints) {
        SCOPED_TRACE(point.what);
        installMaster(stationStore());
        fs::remove(master());
        Gate gate = makeGate(station, "live");
        StartedRun held =
            station.startStore({"restore", "1", "--yes"}, {{"IVICONFIG_HOLD_AT", point.step},
                                                           {"IVICONFIG_HOLD_GATE", gate.setting}});
        ASSERT_TRUE(waitForFile(gate.waiting)) << "the restore never got there";
        std::vector<std::string> live = sortedSideFiles();
        ASSERT_FALSE(live.empty());
        expectRun(store({"restore", "1", "--yes"}), 0, lostMasterLines() + restoredLine);
        EXPECT_EQ(sortedSideFiles(), live);
        writeFile(gate.file, "");
        RunResult first = station.finish(held);
        EXPECT_EQ(first.exitStatus, 1);
        EXPECT_EQ(sideFilesOfTheMaster(), std::vector<std::string>{});
    }
}

// The restore's work is done once the backup's content is in the master: when the master cannot
// be read back to compare it with the backup (the library's load fails), it says what it did and
// what it could not check, and ends 0.
TEST_F(StoreToolLostMasterTest, ARestoreThatCannotCompareAfterwardsSaysWhatItDid)
{
    struct Case {
        const char *what;
        bool masterLost;
        const char *failedLoad;
    };
    const Case cases[] = {
        {"a lost master", true, "IviConfig_Deserialize#2"},
        {"a master replaced", false, "IviConfig_Deserialize#4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        installMaster(stationStore());
        fs::remove(backup(2));
        if (c.masterLost)
            fs::remove(master());
        RunResult run =
            store({"restore", "1", "--yes"}, {{"IVICONFIG_FAIL_OPERATION", c.failedLoad}});
        std::string before = c.masterLost
                                 ? lostMasterLines()
                                 : "Backup 1: " + backupPathText(1) +
                                       ", 1 software module.\nRestoring it over the master store " +
                                       masterStorePath +
                                       " makes 1 change (kestrum-store diff -1 shows them).\n"
                                       "Backed up the master store first: " +
                                       backupPathText(2) + "\n";
        expectRun(run, 0,
                  before +
                      "Restored backup 1: its content was written to the master store, but the "
                      "master store could not be read back to compare it with the backup "
                      "(injected failure).\n");
        StoreSpec older = stationStore();
        older.modules.pop_back();
        EXPECT_EQ(describe(readStore(master())), describe(older));
        // As one JSON document: restored, and what could not be checked.
        if (c.masterLost)
            fs::remove(master());
        else
            fs::remove(backup(2));
        Json document = jsonOf(store({"restore", "1", "--yes", "--json"},
                                     {{"IVICONFIG_FAIL_OPERATION", c.failedLoad}}));
        EXPECT_EQ(document["restored"], true);
        EXPECT_EQ(document["unchecked"], "the master store could not be read back to compare it "
                                         "with the backup (injected failure)");
    }
}

} // namespace
