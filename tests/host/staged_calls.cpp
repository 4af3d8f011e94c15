/*
 * Keeps the state behind the read() and fsync() wrappers: a script of reads for one descriptor,
 * and an error for flushes, set by stageReads and stageFlushes. __wrap_read spends one script step
 * on each read of that descriptor and passes every other read to __real_read. __wrap_fsync records
 * each file's device and inode before it fails with the staged error or flushes for real.
 */
#include "staged_calls.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <sys/stat.h>
#include <unistd.h>

extern "C" ssize_t __real_read(int fd, void *bytes, std::size_t count);
extern "C" int __real_fsync(int fd);

namespace
{

int readStagedFd = -1;
std::deque<StagedRead> readScript;

int flushError = 0;
std::vector<FlushedFile> flushed;

} // namespace

void stageReads(int fd, const std::vector<StagedRead> &script)
{
    readStagedFd = fd;
    readScript.assign(script.begin(), script.end());
}

std::size_t stagedReadsLeft()
{
    return readScript.size();
}

void stageFlushes(int error)
{
    flushError = error;
    flushed.clear();
}

const std::vector<FlushedFile> &flushedFiles()
{
    return flushed;
}

extern "C" ssize_t __wrap_read(int fd, void *bytes, std::size_t count)
{
    if (fd != readStagedFd || readScript.empty())
        return __real_read(fd, bytes, count);
    StagedRead step = readScript.front();
    readScript.pop_front();
    if (step.error != 0) {
        errno = step.error;
        return -1;
    }
    // A step whose most is 0 asks for no bytes, so nothing is read.
    return __real_read(fd, bytes, std::min(count, step.most));
}

extern "C" int __wrap_fsync(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) == 0)
        flushed.push_back(
            {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)});
    if (flushError != 0) {
        errno = flushError;
        return -1;
    }
    return __real_fsync(fd);
}
