#include "file_io.h"

#include "content_hash.h"
#include "file_permissions.h"
#include "host/file_reading.h"
#include "host/flush_omission.h"
#include "host/folder_flush.h"
#include "host/folder_listing.h"
#include "host/locked_side_file.h"
#include "host/native_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace config_server::file_io
{

namespace
{

constexpr std::size_t readChunkBytes = 1 << 18;
// A whole file is read in larger pieces, each handed on to be checked as soon as it is read.
constexpr std::size_t readPieceBytes = 1 << 20;

std::string systemReason(int error)
{
    return std::strerror(error);
}

bool openForReading(const std::string &path, int &fd, struct stat &info, std::string &reason)
{
    // Not blocking: opening a FIFO that no program writes would otherwise wait forever.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = systemReason(errno);
        return false;
    }
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    if (error == 0)
        return true;
    reason = systemReason(error);
    ::close(fd);
    return false;
}

// A store is read whole, at its size on disk: a pipe, a device or a socket has no such size,
// may never end, and is refused.
const char *notRegularFileReason(const struct stat &info)
{
    if (S_ISREG(info.st_mode))
        return nullptr;
    if (S_ISFIFO(info.st_mode))
        return "it is a pipe, not a regular file";
    if (S_ISSOCK(info.st_mode))
        return "it is a socket, not a regular file";
    return "it is a device, not a regular file";
}

bool resolveExisting(const std::string &path, std::string &resolved)
{
    char *absolute = ::realpath(path.c_str(), nullptr);
    if (absolute == nullptr)
        return false;
    resolved = absolute;
    std::free(absolute);
    return true;
}

} // namespace

std::string toNativePath(const char *callerPath)
{
    return nativePath(callerPath);
}

std::string folderOf(const std::string &path)
{
    return folderOfNativePath(path);
}

std::string nameOf(const std::string &path)
{
    return nameInNativePath(path);
}

std::string joinPath(const std::string &folder, const std::string &name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool samePath(const std::string &left, const std::string &right)
{
    return left == right;
}

std::string absolutePath(const std::string &path)
{
    if (path.starts_with('/'))
        return path;
    char *folder = ::getcwd(nullptr, 0);
    if (folder == nullptr)
        return path;
    std::string absolute = joinPath(folder, path);
    std::free(folder);
    return absolute;
}

bool resolveTarget(const std::string &path, std::string &resolved, std::string &reason)
{
    if (resolveExisting(path, resolved))
        return true;
    if (errno != ENOENT) {
        reason = systemReason(errno);
        return false;
    }
    struct stat linkInfo;
    if (::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
        reason = "it is a symbolic link to a file that does not exist";
        return false;
    }
    std::string folder;
    if (!resolveExisting(folderOf(path), folder)) {
        reason = systemReason(errno);
        return false;
    }
    resolved = joinPath(folder, nameOf(path));
    return true;
}

ReadResult readWholeFile(const std::string &path, std::uint64_t maxBytes, FileBytes &out,
                         std::string &reason, const ReadProgress &onPiece)
{
    int fd = -1;
    struct stat info;
    if (!openForReading(path, fd, info, reason))
        return ReadResult::failed;
    if (const char *notRegular = notRegularFileReason(info)) {
        reason = notRegular;
        ::close(fd);
        return ReadResult::failed;
    }
    out.identity = fileIdentityOf(info);
    if (out.identity.size > maxBytes) {
        ::close(fd);
        return ReadResult::tooLarge;
    }
    auto size = static_cast<std::size_t>(info.st_size);
    auto data = std::make_unique_for_overwrite<char[]>(size + 1);
    std::size_t done = 0;
    for (bool atEnd = false; !atEnd;) {
        std::size_t want = std::min(size - done, readPieceBytes);
        ssize_t got = readUpTo(fd, data.get() + done, want);
        if (got < 0) {
            reason = systemReason(errno);
            ::close(fd);
            return ReadResult::failed;
        }
        done += static_cast<std::size_t>(got);
        atEnd = done == size || static_cast<std::size_t>(got) < want;
        if (onPiece && !onPiece(std::string_view(data.get(), done), atEnd))
            break;
    }
    ::close(fd);
    out.data = std::move(data);
    out.size = done;
    return ReadResult::read;
}

bool hashWholeFile(const std::string &path, std::uint64_t &hash, std::string &reason)
{
    int fd = -1;
    struct stat info;
    if (!openForReading(path, fd, info, reason))
        return false;
    auto chunk = std::make_unique_for_overwrite<char[]>(readChunkBytes);
    ContentHash state = startContentHash();
    for (;;) {
        ssize_t got = readUpTo(fd, chunk.get(), readChunkBytes);
        if (got < 0) {
            reason = systemReason(errno);
            ::close(fd);
            return false;
        }
        addToContentHash(state, chunk.get(), static_cast<std::size_t>(got));
        if (static_cast<std::size_t>(got) < readChunkBytes)
            break;
    }
    ::close(fd);
    hash = finishContentHash(state);
    return true;
}

bool inspectPath(const std::string &path, PathInfo &out, std::string &reason)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            out = PathInfo{};
            return true;
        }
        reason = systemReason(errno);
        return false;
    }
    out.exists = true;
    out.isFolder = S_ISDIR(info.st_mode);
    out.isRegular = S_ISREG(info.st_mode);
    // No write bit at all marks a read-only master file, even for a caller who could write it.
    bool noWriteBit = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    out.isReadOnly = noWriteBit || ::access(path.c_str(), W_OK) != 0;
    out.permissions = static_cast<std::uint32_t>(info.st_mode & 07777);
    out.ownerId = static_cast<std::uint32_t>(info.st_uid);
    out.groupId = static_cast<std::uint32_t>(info.st_gid);
    out.identity = fileIdentityOf(info);
    return true;
}

CreateResult createTempFile(const std::string &path, const std::string &replacedPath,
                            const PathInfo &replaced, TempFile &out, std::string &reason)
{
    // A file that replaces another is made the caller's alone, and only then given the replaced
    // file's owner, group and mode: never, not for a moment, open to more than the old file was.
    mode_t mode = replaced.exists ? 0600 : 0666;
    int fd = createLockedSideFile(path, O_WRONLY, mode);
    if (fd < 0) {
        if (errno == EEXIST)
            return CreateResult::alreadyExists;
        reason = systemReason(errno);
        return CreateResult::failed;
    }
    out.handle = fd;
    out.path = path;
    if (replaced.exists && !takeOverPermissions(fd, path, replacedPath, replaced, reason)) {
        discardTemp(out);
        return CreateResult::failed;
    }
    return CreateResult::created;
}

bool writeToTemp(TempFile &file, const char *data, std::size_t size, std::string &reason)
{
    auto fd = static_cast<int>(file.handle);
    std::size_t done = 0;
    while (done < size) {
        ssize_t wrote = ::write(fd, data + done, size - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0) {
            reason = systemReason(errno);
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

bool finishTemp(TempFile &file, FileIdentity &identity, std::string &reason)
{
    struct stat info;
    bool flushed = flushLeftOut(FlushKind::fileData) || ::fsync(static_cast<int>(file.handle)) == 0;
    if (!flushed || ::fstat(static_cast<int>(file.handle), &info) != 0) {
        reason = systemReason(errno);
        return false;
    }
    identity = fileIdentityOf(info);
    return true;
}

void closeTemp(TempFile &file)
{
    // The content is on disk already (finishTemp): closing only lets the lock go.
    if (file.handle >= 0)
        ::close(static_cast<int>(file.handle));
    file.handle = -1;
}

void discardTemp(TempFile &file)
{
    // Removed while still held, so that no clean-up meets it half gone.
    if (!file.path.empty())
        ::unlink(file.path.c_str());
    closeTemp(file);
}

ReplaceResult replaceFile(const std::string &tempPath, const std::string &target,
                          std::string &reason)
{
    if (::rename(tempPath.c_str(), target.c_str()) == 0)
        return ReplaceResult::replaced;
    reason = systemReason(errno);
    return ReplaceResult::failed;
}

namespace
{

bool cannotOnThisFileSystem(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EPERM;
}

ReplaceResult failedWith(int error, std::string &reason)
{
    reason = systemReason(error);
    return ReplaceResult::failed;
}

// A file system with neither (FAT, some network shares): a last look right before a plain
// rename. A file made in the instant between the two is replaced.
ReplaceResult renameAfterALastLook(const std::string &tempPath, const std::string &target,
                                   std::string &reason)
{
    struct stat info;
    if (::lstat(target.c_str(), &info) == 0)
        return ReplaceResult::targetExists;
    if (errno != ENOENT)
        return failedWith(errno, reason);
    return replaceFile(tempPath, target, reason);
}

} // namespace

// A rename that refuses to replace, where the file system has one.
ReplaceResult placeWhereNoneIs(const std::string &tempPath, const std::string &target,
                               std::string &reason)
{
    if (::renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return ReplaceResult::replaced;
    if (errno == EEXIST)
        return ReplaceResult::targetExists;
    if (!cannotOnThisFileSystem(errno))
        return failedWith(errno, reason);
    // Else a hard link, made only where no name is; the temporary name then goes (one that a kill
    // in between leaves is a stale temporary file, which a later save removes).
    if (::link(tempPath.c_str(), target.c_str()) == 0) {
        ::unlink(tempPath.c_str());
        return ReplaceResult::replaced;
    }
    if (errno == EEXIST)
        return ReplaceResult::targetExists;
    if (!cannotOnThisFileSystem(errno))
        return failedWith(errno, reason);
    return renameAfterALastLook(tempPath, target, reason);
}

bool flushFolder(const std::string &folder, std::string &reason)
{
    // Some file systems cannot flush a folder at all; that is no failure of the save.
    int failure = flushFolderEntries(folder.c_str());
    if (failure != 0)
        reason = systemReason(failure);
    return failure == 0;
}

std::vector<std::string> listFolder(const std::string &folder)
{
    std::vector<std::string> names;
    int ignored = 0;
    ::listFolder(folder, names, ignored);
    return names;
}

std::size_t nameLengthLimit(const std::string &folder)
{
    return nameLengthLimitOf(folder);
}

void removeUnheldTemp(const std::string &folder, const std::string &name)
{
    removeUnlockedSideFile(folder, name);
}

std::uint64_t currentProcessId()
{
    return static_cast<std::uint64_t>(::getpid());
}

} // namespace config_server::file_io
