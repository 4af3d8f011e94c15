// A master store that a group shares: it belongs to another user and to the group, which may
// write it and its folder. Members of the group, none of them root or the file's owner, take
// turns at it: each run keeps the file the group's and its mode as it was, so the next member's
// run may write it too.
#include "import_transcript.h"
#include "other_users.h"
#include "paired_runs.h"
#include "tool_test.h"

#include <sys/stat.h>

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

class SharedMasterTest : public ToolTest
{
  protected:
    SharedMasterTest() : ToolTest(stationsFolderForOtherUsers()) {}

    void SetUp() override
    {
        std::string why = whyNoRunsAs({ownerId, firstMember.user, secondMember.user},
                                      {sharedGroup, firstMember.group, secondMember.group});
        if (!why.empty())
            GTEST_SKIP() << why;
        writeStore(station.host(novaPath), {{}, {{.name = "nova"}}});
        writeStore(station.host(voltaPath), {{}, {{.name = "volta"}}});
        // The station is this process's: others may only look into it.
        openStationToOthers(station);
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

    Station stationOf(const UserIdentity &user) const
    {
        return ::stationOf(station, user);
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
