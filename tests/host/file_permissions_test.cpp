// What a new file takes over from the file it copies or replaces, so that it is open to no more
// and no fewer users than that file: its access control list (or none beyond its mode), and its
// owner and group where the process may give them.
#include "host/file_permissions.h"

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const char *const grantsAUser = "user::rw-\nuser:47104:rw-\ngroup::r--\nmask::rw-\nother::---\n";
const char *const grantsAGroupByDefault =
    "user::rwx\ngroup::r-x\ngroup:47105:rwx\nmask::rwx\nother::r-x\n";

// The list beyond the mode, in its long text form; "" when there is none.
std::string extendedList(int fd)
{
    if (::acl_extended_fd(fd) != 1)
        return "";
    acl_t list = ::acl_get_fd(fd);
    char *text = list != nullptr ? ::acl_to_text(list, nullptr) : nullptr;
    std::string result = text != nullptr ? text : "cannot read the list";
    ::acl_free(text);
    ::acl_free(list);
    return result;
}

bool setList(const std::string &path, acl_type_t type, const char *text)
{
    acl_t list = ::acl_from_text(text);
    bool set = list != nullptr && ::acl_set_file(path.c_str(), type, list) == 0;
    ::acl_free(list);
    return set;
}

mode_t modeOf(int fd)
{
    struct stat info = {};
    EXPECT_EQ(::fstat(fd, &info), 0);
    return info.st_mode & 07777;
}

struct ListCase {
    const char *what;
    const char *sourceList;    // nullptr: the mode alone
    const char *folderDefault; // the default list of the copy's folder; nullptr: none
};

const ListCase listCases[] = {
    {"a source with its mode alone", nullptr, nullptr},
    {"a source with its mode alone, in a folder whose default list adds a group", nullptr,
     grantsAGroupByDefault},
    {"a source that grants a user", grantsAUser, nullptr},
    {"a source that grants a user, in a folder whose default list adds a group", grantsAUser,
     grantsAGroupByDefault},
};

TEST(FilePermissions, ACopyIsOpenToTheUsersTheSourceIsOpenTo)
{
    for (const ListCase &test : listCases) {
        SCOPED_TRACE(test.what);
        ScratchFolder folder;
        std::string source = folder / "master.xml";
        writeFile(source, "<store/>");
        ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
        std::string copyFolder = folder / "backups";
        ASSERT_EQ(::mkdir(copyFolder.c_str(), 0755), 0);
        if ((test.sourceList != nullptr && !setList(source, ACL_TYPE_ACCESS, test.sourceList)) ||
            (test.folderDefault != nullptr &&
             !setList(copyFolder, ACL_TYPE_DEFAULT, test.folderDefault))) {
            EXPECT_TRUE(errno == ENOTSUP || errno == EOPNOTSUPP) << std::strerror(errno);
            continue; // the file system has no access control lists
        }
        struct stat sourceInfo = {};
        ASSERT_EQ(::stat(source.c_str(), &sourceInfo), 0);
        int fd = ::open((copyFolder + "/master.xml").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        // As every caller does: the mode first.
        ASSERT_EQ(::fchmod(fd, sourceInfo.st_mode & 07777), 0);

        AccessControlListCopy copied = copyAccessControlList(source.c_str(), fd);
        EXPECT_EQ(copied.failedAt, AccessControlListCopy::done) << std::strerror(copied.error);
        EXPECT_EQ(extendedList(fd), test.sourceList != nullptr ? test.sourceList : "");
        EXPECT_EQ(modeOf(fd), sourceInfo.st_mode & 07777);
        ::close(fd);
    }
}

TEST(FilePermissions, ASourceThatCannotBeReadIsTold)
{
    ScratchFolder folder;
    int fd = ::open((folder / "copy.xml").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    AccessControlListCopy copied = copyAccessControlList((folder / "missing.xml").c_str(), fd);
    EXPECT_EQ(copied.failedAt, AccessControlListCopy::readingTheSource);
    EXPECT_EQ(copied.error, ENOENT);
    ::close(fd);
}

// Only a privileged process may give a file away; any other keeps it its own, and gives it the
// group only when it is a member.
TEST(FilePermissions, ACopyTakesTheOwnerAndGroupTheProcessMayGive)
{
    const bool privileged = ::geteuid() == 0;
    const uid_t me = ::geteuid();
    const gid_t myGroup = ::getegid();
    const uid_t anotherUser = 47104;
    const gid_t anotherGroup = 47105;
    const struct {
        const char *what;
        uid_t owner;
        gid_t group;
        uid_t ownerAfter;
        gid_t groupAfter;
    } cases[] = {
        {"another user and group", anotherUser, anotherGroup, privileged ? anotherUser : me,
         privileged ? anotherGroup : myGroup},
        {"another user, my group", anotherUser, myGroup, privileged ? anotherUser : me, myGroup},
        {"me, another group", me, anotherGroup, me, privileged ? anotherGroup : myGroup},
        {"me and my group", me, myGroup, me, myGroup},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        ScratchFolder folder;
        int fd = ::open((folder / "copy.xml").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0640);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(giveOwnerAndGroup(fd, test.owner, test.group), 0);
        struct stat info = {};
        ASSERT_EQ(::fstat(fd, &info), 0);
        EXPECT_EQ(info.st_uid, test.ownerAfter);
        EXPECT_EQ(info.st_gid, test.groupAfter);
        ::close(fd);
    }
    EXPECT_EQ(giveOwnerAndGroup(-1, me, myGroup), EBADF);
}

} // namespace
