// On POSIX a new file takes over the replaced file's owner and group (where the process may
// give them), its mode, its access control list or the lack of one (libacl, through the host
// layer) and its user extended attributes (libattr). Attributes of the other name spaces
// (trusted.*, security.*) are the system's, and the new file has what the system gives a new file.
#include "file_permissions.h"

#include "host/file_permissions.h"

#include <attr/error_context.h>
#include <attr/libattr.h>
#include <cerrno>
#include <cstring>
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

// The replaced file's list, or none beyond the mode when it has none: never the one that the
// folder's default list gave the new file.
bool takeOverAccessControlList(int fd, const std::string &replacedPath, std::string &reason)
{
    AccessControlListCopy copy = copyAccessControlList(replacedPath.c_str(), fd);
    if (copy.failedAt == AccessControlListCopy::readingTheSource)
        reason =
            "cannot read the access control list of the replaced file: " + systemReason(copy.error);
    else if (copy.failedAt == AccessControlListCopy::settingTheCopy)
        reason = "cannot give it the access control list of the replaced file: " +
                 systemReason(copy.error);
    return copy.failedAt == AccessControlListCopy::done;
}

} // namespace

bool takeOverPermissions(std::intptr_t handle, const std::string &path,
                         const std::string &replacedPath, const PathInfo &replaced,
                         std::string &reason)
{
    auto fd = static_cast<int>(handle);
    // Before the mode: a change of owner or group clears the set-user-ID and set-group-ID bits.
    // The attributes while the file is still the saver's to write.
    int error = giveOwnerAndGroup(fd, static_cast<uid_t>(replaced.ownerId),
                                  static_cast<gid_t>(replaced.groupId));
    if (error != 0) {
        reason = systemReason(error);
        return false;
    }
    if (!copyUserAttributes(replacedPath, path, reason))
        return false;
    if (::fchmod(fd, static_cast<mode_t>(replaced.permissions)) != 0) {
        reason = systemReason(errno);
        return false;
    }
    return takeOverAccessControlList(fd, replacedPath, reason);
}

} // namespace config_server::file_io
