// On POSIX a new file takes over the replaced file's owner and group (where the process may
// give them), its mode, its access control list (libacl) and its user extended attributes
// (libattr). Attributes of the other name spaces (trusted.*, security.*) are the system's, and
// the new file has what the system gives a new file.
#include "file_permissions.h"

#include <acl/libacl.h>
#include <attr/error_context.h>
#include <attr/libattr.h>
#include <cerrno>
#include <cstring>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace config_server::file_io
{

namespace
{

std::string systemReason(int error)
{
    return std::strerror(error);
}

// Where the process may: a privileged process gives the new file the replaced file's owner and
// group; any other gives it the replaced file's group when it is a member of that group (as the
// new file's owner it may). Otherwise the new file stays the process's, and only the mode
// carries over.
bool giveOwnerAndGroup(int fd, const PathInfo &replaced, std::string &reason)
{
    struct stat made;
    if (::fstat(fd, &made) != 0) {
        reason = systemReason(errno);
        return false;
    }
    bool privileged = ::geteuid() == 0;
    auto owner = static_cast<uid_t>(privileged ? replaced.ownerId : made.st_uid);
    auto group = static_cast<gid_t>(replaced.groupId);
    if (made.st_uid == owner && made.st_gid == group)
        return true;
    if (::fchown(fd, owner, group) == 0 || (!privileged && errno == EPERM))
        return true;
    reason = systemReason(errno);
    return false;
}

bool unsupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// libattr reports each attribute it fails to copy to its error context; the first failure's
// system reason is kept.
struct AttributeCopy {
    error_context context; // first, so that libattr's pointer to it is one to the whole
    int firstError = 0;
};

void noteAttributeError(error_context *context, const char *, ...)
{
    auto *copy = reinterpret_cast<AttributeCopy *>(context);
    if (copy->firstError == 0)
        copy->firstError = errno != 0 ? errno : EIO;
}

int isUserAttribute(const char *name, error_context *)
{
    return std::strncmp(name, "user.", 5) == 0;
}

bool copyUserAttributes(const std::string &replacedPath, const std::string &path,
                        std::string &reason)
{
    AttributeCopy copy = {{noteAttributeError, nullptr, nullptr}, 0};
    int result =
        ::attr_copy_file(replacedPath.c_str(), path.c_str(), isUserAttribute, &copy.context);
    int error = copy.firstError != 0 ? copy.firstError : (result == 0 ? 0 : errno);
    // A file system without extended attributes: the replaced file, beside, has none either.
    if (error == 0 || unsupported(error))
        return true;
    reason = "cannot give it the extended attributes of the replaced file: " + systemReason(error);
    return false;
}

// Only an access control list beyond the mode bits, which the mode has given already.
bool copyAccessControlList(int fd, const std::string &replacedPath, std::string &reason)
{
    int extended = ::acl_extended_file(replacedPath.c_str());
    if (extended == 0 || (extended < 0 && unsupported(errno)))
        return true;
    acl_t list = extended > 0 ? ::acl_get_file(replacedPath.c_str(), ACL_TYPE_ACCESS) : nullptr;
    if (list == nullptr) {
        reason = "cannot read the access control list of the replaced file: " + systemReason(errno);
        return false;
    }
    bool given = ::acl_set_fd(fd, list) == 0;
    int error = errno;
    ::acl_free(list);
    if (!given)
        reason =
            "cannot give it the access control list of the replaced file: " + systemReason(error);
    return given;
}

} // namespace

bool takeOverPermissions(std::intptr_t handle, const std::string &path,
                         const std::string &replacedPath, const PathInfo &replaced,
                         std::string &reason)
{
    auto fd = static_cast<int>(handle);
    // Before the mode: a change of owner or group clears the set-user-ID and set-group-ID bits.
    // The attributes while the file is still the saver's to write.
    if (!giveOwnerAndGroup(fd, replaced, reason) || !copyUserAttributes(replacedPath, path, reason))
        return false;
    if (::fchmod(fd, static_cast<mode_t>(replaced.permissions)) != 0) {
        reason = systemReason(errno);
        return false;
    }
    return copyAccessControlList(fd, replacedPath, reason);
}

} // namespace config_server::file_io
