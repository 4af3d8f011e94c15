#include "win32_on_posix/posix_win32.h"

#include "host/file_permissions.h"
#include "host/flush_omission.h"
#include "host/folder_flush.h"
#include "host/native_path.h"
#include "win32_on_posix/partial_copies.h"

#include <cerrno>
#include <cstdio>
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
            return flushLeftOut(FlushKind::backupCopy) || fsync(to) == 0;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || !writeAll(to, chunk, static_cast<size_t>(got)))
            return false;
    }
}

// Links the name to the copy, then drops the temporary name (what is left of it after a kill
// in between is cleared as a stale copy); on a file system without hard links, a rename that
// refuses to replace.
bool linkWithoutReplacing(const std::string &from, const std::string &to)
{
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        return false;
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool giveName(const std::string &partial, const std::string &target, bool failIfExists)
{
    if (failIfExists)
        return linkWithoutReplacing(partial, target);
    return rename(partial.c_str(), target.c_str()) == 0;
}

// The copy is the source's as much as the source was: its owner and group (where the process may
// give them), its mode, and its access control list or the lack of one, never what the folder's
// default list would give a new file. Given while the copy is still the process's alone.
bool givePermissionsOf(const std::string &source, const struct stat &info, int copy)
{
    if (giveOwnerAndGroup(copy, info.st_uid, info.st_gid) != 0 ||
        fchmod(copy, info.st_mode & 0777) != 0)
        return false;
    return copyAccessControlList(source.c_str(), copy).failedAt == AccessControlListCopy::done;
}

// Makes the new name durable where the file system can flush a folder (best effort: the copy
// is made and whole either way).
void flushFolderOf(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    flushFolderEntries(folder.c_str());
}

} // namespace

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES)
{
    if (path == nullptr || path[0] == '\0')
        return FALSE;
    return mkdir(nativePath(path).c_str(), 0777) == 0 ? TRUE : FALSE;
}

// The copy is written to a temporary copy beside the new file and flushed to disk; only then is
// it given its name, in one step that never replaces a file when told to fail if one exists. So
// a file of that name is always a whole copy, whenever the copy is cut short.
BOOL CopyFileA(LPCSTR existingFile, LPCSTR newFile, BOOL failIfExists)
{
    if (existingFile == nullptr || newFile == nullptr)
        return FALSE;
    std::string target = nativePath(newFile);
    struct stat existing;
    if (failIfExists && lstat(target.c_str(), &existing) == 0)
        return FALSE;
    std::string source = nativePath(existingFile);
    int from = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (from < 0)
        return FALSE;
    struct stat info;
    if (fstat(from, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(from);
        return FALSE;
    }
    removeStalePartialCopies(target);
    std::string partial;
    int to = createPartialCopy(target, 0600, partial);
    // The temporary copy stays open, and so locked, until it has its name or is removed: a
    // clean-up never meets it half made or half gone.
    bool copied = to >= 0 && givePermissionsOf(source, info, to) && copyContents(from, to) &&
                  giveName(partial, target, failIfExists);
    close(from);
    if (to >= 0 && !copied)
        unlink(partial.c_str());
    // The copy is on disk already (copyContents flushed it): closing only lets the lock go.
    if (to >= 0)
        close(to);
    if (!copied)
        return FALSE;
    flushFolderOf(target);
    return TRUE;
}
