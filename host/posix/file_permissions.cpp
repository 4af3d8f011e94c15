/*
 * Gives a newly made file, through its descriptor, an owner, a group and an access control list
 * taken from a source, using libacl. The result is 0 or an errno, or an AccessControlListCopy
 * naming the step that failed; an empty one means done.
 */
#include "host/file_permissions.h"

#include <acl/libacl.h>
#include <cerrno>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

bool unsupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

AccessControlListCopy failedAt(AccessControlListCopy::Step step, int error)
{
    return {step, error};
}

// The minimal list that the mode of `fd` says, in place of one it inherited.
AccessControlListCopy takeAwayInheritedList(int fd)
{
    // There is nothing to take away when the file has no entries beyond its mode, or when its file
    // system has no lists at all.
    int extended = ::acl_extended_fd(fd);
    if (extended == 0 || (extended < 0 && unsupported(errno)))
        return {};
    struct stat info;
    if (extended < 0 || ::fstat(fd, &info) != 0)
        return failedAt(AccessControlListCopy::settingTheCopy, errno);
    acl_t minimal = ::acl_from_mode(info.st_mode);
    if (minimal == nullptr)
        return failedAt(AccessControlListCopy::settingTheCopy, errno);
    bool set = ::acl_set_fd(fd, minimal) == 0;
    int error = errno;
    ::acl_free(minimal);
    return set ? AccessControlListCopy{} : failedAt(AccessControlListCopy::settingTheCopy, error);
}

} // namespace

int giveOwnerAndGroup(int fd, uid_t owner, gid_t group)
{
    struct stat made;
    if (::fstat(fd, &made) != 0)
        return errno;
    // Only root may give the file away. Others keep its owner and change just the group, and a
    // refused change (EPERM) is let pass, so the file stays this user's.
    bool privileged = ::geteuid() == 0;
    uid_t newOwner = privileged ? owner : made.st_uid;
    if (made.st_uid == newOwner && made.st_gid == group)
        return 0;
    if (::fchown(fd, newOwner, group) == 0 || (!privileged && errno == EPERM))
        return 0;
    return errno;
}

AccessControlListCopy copyAccessControlList(const char *sourcePath, int fd)
{
    int extended = ::acl_extended_file(sourcePath);
    // A source without a list of its own still leaves the copy with just the minimal list its mode
    // says.
    if (extended == 0 || (extended < 0 && unsupported(errno)))
        return takeAwayInheritedList(fd);
    acl_t list = extended > 0 ? ::acl_get_file(sourcePath, ACL_TYPE_ACCESS) : nullptr;
    if (list == nullptr)
        return failedAt(AccessControlListCopy::readingTheSource, errno);
    bool set = ::acl_set_fd(fd, list) == 0;
    int error = errno;
    ::acl_free(list);
    return set ? AccessControlListCopy{} : failedAt(AccessControlListCopy::settingTheCopy, error);
}
