/*
 * Turns a stat result into the program's FileIdentity (device, inode, size and modification time
 * to the nanosecond), and tells whether two stat results name the same file object by device and
 * inode alone.
 */
#include "host/file_identity.h"

FileIdentity fileIdentityOf(const struct stat &info)
{
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.fileId = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::uint64_t>(info.st_size);
    identity.modified.seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    identity.modified.nanoseconds = static_cast<std::int32_t>(info.st_mtim.tv_nsec);
    return identity;
}

bool isSameFileObject(const struct stat &left, const struct stat &right)
{
    return left.st_dev == right.st_dev && left.st_ino == right.st_ino;
}
