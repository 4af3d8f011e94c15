// The master's folder has a default access control list, so that the files made there give a
// user of the station write access and the owning group read access only; the master itself has
// no list beyond its mode (0664: the group may write it, that user only read it). Whatever the
// folder gives a new file, an import and a restore leave the master, and each new backup, with
// the master's mode and no list.
#include "tool_test.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/acl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{

const std::string novaPath = "C:\\drivers\\nova.xml";

// Made-up user 1001 may write, the owning group only read, what the folder's files inherit.
const std::string folderDefaultList = "user::rwx\n"
                                      "user:1001:rwx\n"
                                      "group::r-x\n"
                                      "mask::rwx\n"
                                      "other::r-x\n";

// The master's own: mode 0664 and no list beyond it.
const std::string masterPermissions = "0664 user::rw-\n"
                                      "group::rw-\n"
                                      "other::r--\n";

// Answers "" or the system's reason.
std::string setDefaultList(const fs::path &folder, const std::string &text)
{
    acl_t list = acl_from_text(text.c_str());
    if (list == nullptr)
        return std::strerror(errno);
    int set = acl_set_file(folder.c_str(), ACL_TYPE_DEFAULT, list);
    int error = errno;
    acl_free(list);
    return set == 0 ? "" : std::strerror(error);
}

// The file's mode in octal, then its access control list as text.
std::string permissionsOf(const fs::path &path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return std::strerror(errno);
    acl_t list = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (list == nullptr)
        return std::strerror(errno);
    char *text = acl_to_text(list, nullptr);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o ", static_cast<unsigned>(info.st_mode & 07777));
    std::string result = mode + std::string(text != nullptr ? text : "");
    acl_free(text);
    acl_free(list);
    return result;
}

class FolderDefaultAclTest : public ToolTest
{
  protected:
    void SetUp() override
    {
        if (stationTarget() != StationTarget::posix)
            GTEST_SKIP() << "POSIX access control lists: the POSIX build's";
        writeStore(station.host(novaPath), {{}, {{.name = "nova"}}});
        installMaster({{}, {{.name = "acme34"}}});
        // The backup folder is made by the first backup, and inherits the list as its default.
        fs::remove_all(station.host(backupFolderPath));
        std::string reason = setDefaultList(master().parent_path(), folderDefaultList);
        if (reason == std::strerror(ENOTSUP))
            GTEST_SKIP() << "the file system of the station has no access control lists";
        ASSERT_EQ(reason, "");
        fs::permissions(master(), fs::perms(0664));
        ASSERT_EQ(permissionsOf(master()), masterPermissions);
    }
};

TEST_F(FolderDefaultAclTest, AnImportAndARestoreKeepTheMastersPermissions)
{
    EXPECT_EQ(station.run({novaPath}).exitStatus, 0);
    EXPECT_EQ(permissionsOf(master()), masterPermissions);
    EXPECT_EQ(permissionsOf(backup(1)), masterPermissions);

    EXPECT_EQ(station.runStore({"restore", "1", "--yes"}).exitStatus, 0);
    EXPECT_EQ(permissionsOf(master()), masterPermissions);
    EXPECT_EQ(permissionsOf(backup(2)), masterPermissions);
    EXPECT_EQ(describe(readStore(master())), describe({{}, {{.name = "acme34"}}}));
}

} // namespace
