#include "host/locked_side_file.h"

#include "host/file_identity.h"
#include "host/side_file_name.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Whether the name still names the open file: a clean-up may have removed it before the
// writer locked it.
bool stillNamed(int fd, int folderFd, const char *name)
{
    struct stat open;
    struct stat named;
    return ::fstat(fd, &open) == 0 && ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           isSameFileObject(open, named);
}

} // namespace

int createLockedSideFile(const std::string &path, int flags, mode_t mode)
{
    int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    // Where the file system cannot lock at all, no clean-up can take the lock either: the file
    // is safe unlocked.
    bool heldByCleanUp = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!heldByCleanUp && stillNamed(fd, AT_FDCWD, path.c_str()))
        return fd;
    // A clean-up holds the file, or has removed it already: it is the clean-up's to remove.
    ::close(fd);
    errno = EEXIST;
    return -1;
}

void removeUnlockedSideFile(int folderFd, const std::string &name)
{
    int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) == 0 &&
        stillNamed(fd, folderFd, name.c_str()))
        ::unlinkat(folderFd, name.c_str(), 0);
    ::close(fd);
}

void removeUnlockedSideFile(const std::string &folder, const std::string &name)
{
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    removeUnlockedSideFile(folderFd, name);
    ::close(folderFd);
}

std::size_t nameLengthLimitOf(const std::string &folder)
{
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0 || static_cast<std::size_t>(limit) > usualNameLengthLimit)
        return usualNameLengthLimit;
    return static_cast<std::size_t>(limit);
}
