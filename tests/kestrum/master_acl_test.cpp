// A master store whose access control list lets a named user write it and its owning group only
// read it, with a user extended attribute that another program keeps on it. Every save keeps
// both, whoever saves: the named user may still write the master after root saved it, and the
// group still may not.
#include "import_transcript.h"
#include "other_users.h"
#include "paired_runs.h"
#include "tool_test.h"

#include <cerrno>
#include <cstring>
#include <sys/acl.h>
#include <sys/xattr.h>

namespace fs = std::filesystem;

namespace
{

// Numbers that no account of the machine uses.
constexpr unsigned stationGroup = 47300;
const UserIdentity namedUser = {47301, 47311, {47311}};
const UserIdentity groupMember = {47302, 47312, {47312, stationGroup}};

const std::string novaPath = "C:\\drivers\\nova.xml";
const std::string voltaPath = "C:\\drivers\\volta.xml";
const std::string miraPath = "C:\\drivers\\mira.xml";

const std::string masterList = "user::rw-\n"
                               "user:47301:rw-\n"
                               "group::r--\n"
                               "mask::rw-\n"
                               "other::r--\n";
const std::string folderList = "user::rwx\n"
                               "user:47301:rwx\n"
                               "group::r-x\n"
                               "mask::rwx\n"
                               "other::r-x\n";

// Answers "" or the system's reason.
std::string setAccessControlList(const fs::path &path, const std::string &text)
{
    acl_t list = acl_from_text(text.c_str());
    if (list == nullptr)
        return std::strerror(errno);
    int set = acl_set_file(path.c_str(), ACL_TYPE_ACCESS, list);
    int error = errno;
    acl_free(list);
    return set == 0 ? "" : std::strerror(error);
}

std::string accessControlList(const fs::path &path)
{
    acl_t list = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (list == nullptr)
        return std::strerror(errno);
    char *text = acl_to_text(list, nullptr);
    std::string result = text != nullptr ? text : "";
    acl_free(text);
    acl_free(list);
    return result;
}

std::string userAttribute(const fs::path &path)
{
    char value[64] = "";
    ssize_t size = getxattr(path.c_str(), "user.station", value, sizeof value - 1);
    return size < 0 ? std::strerror(errno) : std::string(value, static_cast<size_t>(size));
}

std::string importTranscript(const std::string &module, int moduleCount, int backupNumber)
{
    return openingLines(moduleCount, backupNumber) + importLines(module) + successfulEnd();
}

class MasterAclTest : public ToolTest
{
  protected:
    MasterAclTest() : ToolTest(stationsFolderForOtherUsers()) {}

    void SetUp() override
    {
        std::string why = whyNoRunsAs({namedUser.user, groupMember.user},
                                      {stationGroup, namedUser.group, groupMember.group});
        if (!why.empty())
            GTEST_SKIP() << why;
        for (const std::string &source : {novaPath, voltaPath, miraPath})
            writeStore(station.host(source), {{}, {{.name = station.host(source).stem()}}});
        openStationToOthers(station);
        installMaster({{}, {{.name = "acme34"}}});
        setOwner(master(), 0, stationGroup, 0664);
        std::string reason = setAccessControlList(master(), masterList);
        if (reason == std::strerror(ENOTSUP))
            GTEST_SKIP() << "the file system of the station has no access control lists";
        ASSERT_EQ(reason, "");
        ASSERT_EQ(setAccessControlList(master().parent_path(), folderList), "");
        ASSERT_EQ(setxattr(master().c_str(), "user.station", "bench 3", 7, 0), 0)
            << std::strerror(errno);
        // Backups of every user's run.
        fs::create_directories(station.host(backupFolderPath));
        setOwner(station.host(backupFolderPath), 0, stationGroup, 0777);
    }

    Station stationOf(const UserIdentity &user) const
    {
        return ::stationOf(station, user);
    }

    void expectListAndAttributeKept() const
    {
        EXPECT_EQ(accessControlList(master()), masterList);
        EXPECT_EQ(userAttribute(master()), "bench 3");
    }
};

TEST_F(MasterAclTest, EverySaveKeepsTheListAndTheAttribute)
{
    RunResult byRoot = station.run({novaPath});
    EXPECT_EQ(byRoot.exitStatus, 0);
    expectLog(byRoot, importTranscript("nova", 1, 1));
    expectListAndAttributeKept();

    // The group may only read the master: its member's run changes nothing.
    std::string before = readFile(master());
    RunResult byMember = stationOf(groupMember).runAs(groupMember, {miraPath});
    EXPECT_EQ(byMember.exitStatus, 255);
    expectLog(byMember, openingLines(2, 2) + importLines("mira") +
                            "*** Error at: IviConfig_Serialize(hCfg, cfgStorePath)\n"
                            "*** IviConfig_Serialize: '" +
                            masterStorePath + "' is read-only\n\nFAILED\n");
    EXPECT_EQ(readFile(master()), before);

    // The named user may write it, and its save keeps the list and the attribute in turn.
    RunResult byNamedUser = stationOf(namedUser).runAs(namedUser, {voltaPath});
    EXPECT_EQ(byNamedUser.exitStatus, 0);
    expectLog(byNamedUser, importTranscript("volta", 2, 3));
    expectListAndAttributeKept();
    EXPECT_EQ(describe(readStore(master())),
              describe({{}, {{.name = "acme34"}, {.name = "nova"}, {.name = "volta"}}}));
}

} // namespace
