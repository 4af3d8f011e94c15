/*
 * POSIX versions of CreateDirectoryA and CopyFileA that take Windows-style paths through
 * nativePath. CopyFileA copies only a regular file, in 64 KiB chunks, syncs the copy to disk, and
 * removes the target again after any failure once it has been opened.
 */
#include "posix_win32.h"

#include "native_path.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

bool writeAll(int fd, const char *bytes, size_t size)
{
    while (size > 0) {
        ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes would loop forever, so it counts as a failure.
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool copyContents(int from, int to)
{
    char chunk[65536];
    for (;;) {
        ssize_t got = read(from, chunk, sizeof chunk);
        if (got == 0)
            return fsync(to) == 0;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || !writeAll(to, chunk, static_cast<size_t>(got)))
            return false;
    }
}

} // namespace

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES)
{
    if (path == nullptr || path[0] == '\0')
        return FALSE;
    return mkdir(nativePath(path).c_str(), 0777) == 0 ? TRUE : FALSE;
}

BOOL CopyFileA(LPCSTR existingFile, LPCSTR newFile, BOOL failIfExists)
{
    if (existingFile == nullptr || newFile == nullptr)
        return FALSE;
    int from = open(nativePath(existingFile).c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return FALSE;
    struct stat info;
    if (fstat(from, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(from);
        return FALSE;
    }
    std::string target = nativePath(newFile);
    // With failIfExists, O_EXCL leaves an existing target untouched; otherwise the target is
    // truncated, and a new file takes the source's permission bits.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    int to = open(target.c_str(), flags, info.st_mode & 0777);
    if (to < 0) {
        close(from);
        return FALSE;
    }
    bool copied = copyContents(from, to);
    // close can report a delayed write error, so its result counts as well.
    copied = (close(to) == 0) && copied;
    close(from);
    if (!copied)
        unlink(target.c_str());
    return copied ? TRUE : FALSE;
}
