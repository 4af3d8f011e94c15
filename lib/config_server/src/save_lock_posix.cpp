// The save lock on POSIX is an flock() on the target file itself, so no lock file is ever
// made or left behind. A save replaces the target by a rename, which leaves the lock on the
// old file; whoever gets the lock next must then find that the path now names another file,
// and lock that one instead.
#include "save_lock.h"

#include "host/file_identity.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace config_server::file_io
{

namespace
{

LockAttempt failWith(int error, std::string &reason)
{
    reason = std::strerror(error);
    return LockAttempt::failed;
}

LockAttempt lockOpenTarget(int fd, const std::string &target, std::string &reason)
{
    struct stat held;
    if (::fstat(fd, &held) != 0)
        return failWith(errno, reason);
    if (!S_ISREG(held.st_mode)) {
        reason = "it is not a regular file";
        return LockAttempt::failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK || errno == EINTR)
            return LockAttempt::busy;
        return failWith(errno, reason);
    }
    // The last holder may have renamed a new file over the one locked here.
    struct stat now;
    if (::lstat(target.c_str(), &now) != 0)
        return errno == ENOENT ? LockAttempt::busy : failWith(errno, reason);
    return isSameFileObject(now, held) ? LockAttempt::locked : LockAttempt::busy;
}

} // namespace

LockAttempt tryLockForSaving(const std::string &target, SaveLock &lock, std::string &reason)
{
    lock = SaveLock{};
    // Opened for writing, which the caller may do, since some network file systems lock only
    // such files. Never blocks, and never follows a link put in the target's place.
    int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Gone, or a link put in its place: nothing of the file is left to guard, and the look at
    // the target under the lock finds the change.
    if (fd < 0)
        return errno == ENOENT || errno == ELOOP ? LockAttempt::locked : failWith(errno, reason);
    LockAttempt attempt = lockOpenTarget(fd, target, reason);
    if (attempt == LockAttempt::locked)
        lock.handle = fd;
    else
        ::close(fd);
    return attempt;
}

void releaseSaveLock(SaveLock &lock)
{
    if (lock.handle >= 0)
        ::close(static_cast<int>(lock.handle));
    lock.handle = -1;
}

std::uint64_t steadyMilliseconds()
{
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

void sleepMilliseconds(unsigned milliseconds)
{
    struct timespec pause = {static_cast<time_t>(milliseconds / 1000),
                             static_cast<long>(milliseconds % 1000) * 1000000};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

} // namespace config_server::file_io
