// A master store that a group shares: it belongs to another user and to the group, which may
// write it and its folder. Members of the group, none of them root or the file's owner, take
// turns at it: each run keeps the file the group's and its mode as it was, so the next member's
// run may write it too.
#include "import_transcript.h"
#include "paired_runs.h"
#include "tool_test.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Numbers that no account of the machine uses.
constexpr unsigned ownerId = 47101;
constexpr unsigned sharedGroup = 47200;
const UserIdentity firstMember = {47102, 47202, {47202, sharedGroup}};
const UserIdentity secondMember = {47103, 47203, {47203, sharedGroup}};

const std::string novaPath = "C:\\drivers\\nova.xml";
const std::string voltaPath = "C:\\drivers\\volta.xml";

const StoreSpec oneModule = {{}, {{.name = "acme34"}}};

bool numbersAreFree()
{
    for (unsigned user : {ownerId, firstMember.user, secondMember.user})
        if (getpwuid(user) != nullptr)
            return false;
    for (unsigned group : {sharedGroup, firstMember.group, secondMember.group})
        if (getgrgid(group) != nullptr)
            return false;
    return true;
}

void setOwner(const fs::path &path, unsigned user, unsigned group, mode_t mode)
{
    ASSERT_EQ(chown(path.c_str(), user, group), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

struct Ownership {
    unsigned user;
    unsigned group;
    mode_t mode;

    bool operator==(const Ownership &) const = default;
};

Ownership ownershipOf(const fs::path &path)
{
    struct stat info = {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return {info.st_uid, info.st_gid, info.st_mode & 07777};
}

void PrintTo(const Ownership &o, std::ostream *out)
{
    *out << "user " << o.user << ", group " << o.group << ", mode 0" << std::oct << o.mode
         << std::dec;
}

std::string importTranscript(const std::string &moduleName, int moduleCount, int backupNumber)
{
    return openingLines(moduleCount, backupNumber) + sourceOpening() + publishedAPIsHeading() +
           moduleSection({.name = moduleName}) + componentsSection({}) + referencesHeading() +
           successfulEnd();
}

// The station lies where the members may enter, whatever the temporary folder of this process.
fs::path stationsFolder()
{
    fs::path folder = temporaryFolderEveryUserMayEnter();
    return folder.empty() ? fs::temp_directory_path() : folder;
}

class SharedMasterTest : public ToolTest
{
  protected:
    SharedMasterTest() : ToolTest(stationsFolder()) {}

    void SetUp() override
    {
        if (stationTarget() != StationTarget::posix)
            GTEST_SKIP() << "the test runs the tool as other users of this machine";
        if (geteuid() != 0)
            GTEST_SKIP() << "only root may run the tool as other users";
        if (!numbersAreFree())
            GTEST_SKIP() << "the user and group numbers of the test are taken on this machine";
        if (temporaryFolderEveryUserMayEnter().empty())
            GTEST_SKIP() << "neither the temporary folder nor /tmp lets every user in";
        writeStore(station.host(novaPath), {{}, {{.name = "nova"}}});
        writeStore(station.host(voltaPath), {{}, {{.name = "volta"}}});
        // The station is this process's: others may only look into it.
        fs::permissions(station.root, fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
        shareMaster();
    }

    // A new master of one module, shared by the group, and an empty backup folder.
    void shareMaster() const
    {
        fs::remove(master());
        installMaster(oneModule);
        // A folder of the group, without the set-group-ID bit that would give new files its group.
        setOwner(master().parent_path(), 0, sharedGroup, 0775);
        setOwner(master(), ownerId, sharedGroup, 0664);
        // The backup folder as the group's administrator sets it up (the tool would make it the
        // first member's own).
        fs::remove_all(station.host(backupFolderPath));
        fs::create_directories(station.host(backupFolderPath));
        setOwner(station.host(backupFolderPath), 0, sharedGroup, 02775);
    }

    // A working folder of the member's own, for its log.txt.
    Station stationOf(const UserIdentity &member) const
    {
        Station own = station;
        own.work = station.root / ("work-" + std::to_string(member.user));
        fs::create_directories(own.work);
        setOwner(own.work, member.user, member.group, 0755);
        return own;
    }
};

TEST_F(SharedMasterTest, EachMemberSavesAfterTheOtherAndTheMasterStaysTheGroups)
{
    RunResult first = stationOf(firstMember).runAs(firstMember, {novaPath});
    EXPECT_EQ(first.exitStatus, 0);
    expectLog(first, importTranscript("nova", 1, 1));
    // Only root may give a file away: the file is now the member's, but still the group's.
    EXPECT_EQ(ownershipOf(master()), (Ownership{firstMember.user, sharedGroup, 0664}));

    RunResult second = stationOf(secondMember).runAs(secondMember, {voltaPath});
    EXPECT_EQ(second.exitStatus, 0);
    expectLog(second, importTranscript("volta", 2, 2));
    EXPECT_EQ(ownershipOf(master()), (Ownership{secondMember.user, sharedGroup, 0664}));
    EXPECT_EQ(describe(readStore(master())),
              describe({{}, {{.name = "acme34"}, {.name = "nova"}, {.name = "volta"}}}));
}

// Two members started together: the save lock holds between users of the group too.
TEST_F(SharedMasterTest, TwoMembersStartedTogetherNeverLoseAChange)
{
    Station first = stationOf(firstMember);
    Station second = stationOf(secondMember);
    PairedRun nova = {{novaPath}, "nova", false, {1, 2}};
    PairedRun volta = {{voltaPath}, "volta", false, {1, 2}};
    PairFigures figures;
    for (int pair = 0; pair < 10; ++pair) {
        SCOPED_TRACE("pair " + std::to_string(pair + 1));
        shareMaster();
        StartedRun started[] = {first.startAs(firstMember, nova.arguments),
                                second.startAs(secondMember, volta.arguments)};
        RunResult results[] = {first.finish(started[0]), second.finish(started[1])};
        tallyPair(nova, results[0], volta, results[1], readStore(master()), figures);
        Ownership now = ownershipOf(master());
        EXPECT_EQ(now.group, sharedGroup);
        EXPECT_EQ(now.mode, 0664u);
    }
    printPairFigures("two members of the group", figures);
    EXPECT_EQ(figures.lost, 0);
}

} // namespace
