/*
 * POSIX side of host_files.h. Each path is mapped with nativePath, the work is done by POSIX calls
 * and helpers in host/, and errno values become text through systemErrorText. Holding a file rests
 * on flock: holdForRemoval and holdFileLike take an exclusive, non-blocking lock and return the
 * descriptor plus one as a token, letGoOf closes it, and isLeftBehind counts a file as left behind
 * when a shared lock can be had. makeFileLike and holdFileLike share takeOver, which copies owner,
 * group, access control list and mode from a model file.
 */
#include "host_files.h"

#include "host/file_identity.h"
#include "host/file_permissions.h"
#include "host/file_reading.h"
#include "host/folder_flush.h"
#include "host/folder_listing.h"
#include "host/native_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Names are compared exactly: "A.bak" and "a.bak" are two files here.
const bool fileNamesIgnoreCase = false;

namespace
{

std::string systemReason(int error)
{
    return systemErrorText(static_cast<unsigned long>(error));
}

} // namespace

bool listFolderNames(const std::string &folder, std::vector<std::string> &names, std::string &error)
{
    int reason = 0;
    if (listFolder(nativePath(folder.c_str()), names, reason))
        return true;
    error = systemReason(reason);
    return false;
}

namespace
{

// What is at the path: the path itself (lstat) or the file a link names (stat).
bool inspectPath(const std::string &path, bool followLink, HostFile &file, std::string &error)
{
    file = HostFile{};
    struct stat info;
    std::string native = nativePath(path.c_str());
    if ((followLink ? stat(native.c_str(), &info) : lstat(native.c_str(), &info)) != 0) {
        // A missing file, or a path through something that is not a folder, is no error: the call
        // returns true with `exists` false from the reset above.
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        error = systemReason(errno);
        return false;
    }
    file.exists = true;
    file.isRegularFile = S_ISREG(info.st_mode);
    file.identity = fileIdentityOf(info);
    // Here madeAt is the modification time, and with nothing better to bound it, madeBy is the
    // same.
    file.madeAt = file.identity.modified;
    file.madeBy = file.madeAt;
    return true;
}

} // namespace

bool inspectFile(const std::string &path, HostFile &file, std::string &error)
{
    return inspectPath(path, false, file, error);
}

bool openForReading(const std::string &path, ReadingFile &file, std::string &error)
{
    // Never waits on a FIFO put in the file's place.
    int fd = open(nativePath(path.c_str()).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = systemReason(errno);
        return false;
    }
    struct stat info;
    file.system = fd;
    // -1 when fstat fails or the path is not a regular file; readFileBytes then reserves nothing
    // ahead and grows as it reads.
    file.size = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : -1;
    return true;
}

long long readFromFile(const ReadingFile &file, char *bytes, size_t most, std::string &error)
{
    // A negative count sets `error` from errno and is passed back, so the callers' loops stop on
    // it.
    ssize_t got = readUpTo(static_cast<int>(file.system), bytes, most);
    if (got < 0)
        error = systemReason(errno);
    return got;
}

void closeReadingFile(ReadingFile &file)
{
    if (file.system >= 0)
        close(static_cast<int>(file.system));
    // Reset to system -1 so that a second close does nothing.
    file = ReadingFile{};
}

bool inspectNamedFile(const std::string &path, HostFile &file, std::string &error)
{
    return inspectPath(path, true, file, error);
}

bool folderTakesBytes(const std::string &folder, long long size, std::string &error)
{
    std::string probe = nativePath(pathInFolder(folder, "space-probe").c_str());
    // O_EXCL refuses a probe left behind by another run, and O_NOFOLLOW refuses a link in its
    // place, so only a file made here is written and removed.
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = systemReason(errno);
        return false;
    }
    static const char zeros[65536] = {};
    bool written = true;
    // Writes zeros 64 KiB at a time: a size of 100000 is written as 65536 and then 34464. EINTR
    // retries the piece, and a write of nothing or an error stops with `written` false.
    for (long long left = size; written && left > 0;) {
        size_t piece = static_cast<size_t>(std::min<long long>(left, sizeof zeros));
        ssize_t done = write(fd, zeros, piece);
        if (done < 0 && errno == EINTR)
            continue;
        written = done > 0;
        left -= done > 0 ? done : 0;
    }
    // The file is flushed so that a full disk or quota the system only reports on writeback still
    // shows as a failure here.
    written = written && fsync(fd) == 0;
    if (!written)
        error = systemReason(errno);
    close(fd);
    // The probe is removed whatever the outcome, so the check leaves no file behind.
    unlink(probe.c_str());
    return written;
}

bool removeFile(const std::string &path, std::string &error)
{
    if (unlink(nativePath(path.c_str()).c_str()) == 0)
        return true;
    error = systemReason(errno);
    return false;
}

RenameOutcome renameWithoutReplacing(const std::string &from, const std::string &to,
                                     std::string &error)
{
    std::string source = nativePath(from.c_str());
    std::string target = nativePath(to.c_str());
    // With RENAME_NOREPLACE the call fails with EEXIST instead of replacing an existing target.
    int result = renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    // A file system that cannot rename without replacing: a new link, then the old name dropped.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS) &&
        link(source.c_str(), target.c_str()) == 0)
        result = unlink(source.c_str());
    if (result == 0)
        return RenameOutcome::renamed;
    // errno comes from whichever call failed last: renameat2, link or unlink.
    if (errno == ENOENT)
        return RenameOutcome::sourceMissing;
    if (errno == EEXIST)
        return RenameOutcome::targetExists;
    error = systemReason(errno);
    return RenameOutcome::failed;
}

bool flushFolder(const std::string &folder, std::string &error)
{
    // The helper returns an error number, 0 on success.
    int failure = flushFolderEntries(nativePath(folder.c_str()).c_str());
    if (failure != 0)
        error = systemReason(failure);
    return failure == 0;
}

unsigned long currentProcessId()
{
    return static_cast<unsigned long>(getpid());
}

long long holdForRemoval(const std::string &path)
{
    int fd = open(nativePath(path.c_str()).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A missing file answers 0, as holdFileLike does; any other open failure answers -1.
    if (fd < 0)
        return errno == ENOENT ? 0 : -1;
    // LOCK_NB makes a lock held by another prune fail at once instead of waiting.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    // The token is the descriptor plus one, so descriptor 0 becomes 1, keeping 0 for "gone" and -1
    // for "not held". The lock lasts while the descriptor stays open.
    return fd + 1;
}

void letGoOf(long long token)
{
    // Only a positive token names a descriptor; 0 and -1 close nothing.
    if (token > 0)
        close(static_cast<int>(token - 1));
}

// The process id goes unused here: the lock alone tells whether a live process holds the file.
bool isLeftBehind(const std::string &path, unsigned long)
{
    int fd = open(nativePath(path.c_str()).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    // A shared lock is granted only when no process holds the exclusive one. It ends with the
    // close below, so the check holds nothing.
    bool leftBehind =
        fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_SH | LOCK_NB) == 0;
    close(fd);
    return leftBehind;
}

namespace
{

std::string ownerText(const struct stat &info)
{
    // For example "user 1001, group 1001".
    return "user " + std::to_string(info.st_uid) + ", group " + std::to_string(info.st_gid);
}

// Gives the open file what it takes over from the file at `model` (inspected as `modelInfo`),
// and the mode bits `added`: owner and group first, since a change of them clears the
// set-user-ID and set-group-ID bits; the mode last, since the access control list sets it too.
bool takeOver(int fd, const char *model, const struct stat &modelInfo, mode_t added,
              TakenOver &taken, std::string &error)
{
    // A non-zero failure is an error number and skips every later step.
    int failure = giveOwnerAndGroup(fd, modelInfo.st_uid, modelInfo.st_gid);
    struct stat made {
    };
    if (failure == 0 && ::fstat(fd, &made) != 0)
        failure = errno;
    // The group counts as given only when fstat shows the model's group, even if the call above
    // succeeded.
    bool groupGiven = failure == 0 && made.st_gid == modelInfo.st_gid;
    // 07777 keeps the permission, set-ID and sticky bits and drops the file type.
    mode_t mode = modelInfo.st_mode & 07777;
    // A group the model does not have gets nothing of what the model's group has.
    mode_t groupBitsLeftOut = groupGiven ? 0 : 070;
    if (failure == 0) {
        AccessControlListCopy copy = copyAccessControlList(model, fd);
        failure = copy.failedAt == AccessControlListCopy::done ? 0 : copy.error;
    }
    // With a list, the group's bits are its mask: cleared, they clear the named entries too.
    if (failure == 0 && ::fchmod(fd, (mode & ~groupBitsLeftOut) | added) != 0)
        failure = errno;
    if (failure != 0) {
        error = systemReason(failure);
        return false;
    }
    // Cleared first so that text from an earlier call cannot remain.
    taken = TakenOver{};
    taken.ownerAndGroup = made.st_uid == modelInfo.st_uid && groupGiven;
    if (!taken.ownerAndGroup) {
        char modeText[8];
        // Shows the mode without `added`: a model of 0640 whose group was not given reads "0600",
        // though makeFileLike also sets S_IWUSR.
        std::snprintf(modeText, sizeof modeText, "%04o", mode & ~groupBitsLeftOut);
        taken.modelOwner = ownerText(modelInfo);
        taken.madeOwner = ownerText(made);
        taken.madeMode = modeText;
    }
    return true;
}

bool inspectModel(const std::string &model, std::string &native, struct stat &info,
                  std::string &error)
{
    native = nativePath(model.c_str());
    // stat follows a link, so the model is the file a link names.
    if (::stat(native.c_str(), &info) == 0)
        return true;
    error = systemReason(errno);
    return false;
}

} // namespace

NewFileOutcome makeFileLike(const std::string &path, const std::string &model, TakenOver &taken,
                            std::string &error)
{
    std::string nativeModel;
    struct stat modelInfo;
    // The model is checked before anything is made, so a missing model leaves no new file.
    if (!inspectModel(model, nativeModel, modelInfo, error))
        return NewFileOutcome::failed;
    // The process's alone until it has what it takes over: never open to more than the model.
    int fd = open(nativePath(path.c_str()).c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // An existing name is told apart from other failures, and that file is left untouched.
        if (errno == EEXIST)
            return NewFileOutcome::nameTaken;
        error = systemReason(errno);
        return NewFileOutcome::failed;
    }
    // Writable by its owner until the library's save to it is done, also for a read-only backup:
    // the hold gives it the backup's mode.
    bool given = takeOver(fd, nativeModel.c_str(), modelInfo, S_IWUSR, taken, error);
    // Closed before any unlink, on either outcome.
    close(fd);
    if (!given)
        unlink(nativePath(path.c_str()).c_str());
    return given ? NewFileOutcome::made : NewFileOutcome::failed;
}

long long holdFileLike(const std::string &path, const std::string &model, TakenOver &taken,
                       std::string &error)
{
    std::string nativeModel;
    struct stat modelInfo;
    if (!inspectModel(model, nativeModel, modelInfo, error))
        return -1;
    int fd = open(nativePath(path.c_str()).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = systemReason(errno);
        // A file that is gone answers 0, with `error` set all the same.
        return errno == ENOENT ? 0 : -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = systemReason(errno);
        close(fd);
        return -1;
    }
    // `added` is 0 here, so the file gets the model's own mode back, dropping the owner write bit
    // makeFileLike gave it.
    if (!takeOver(fd, nativeModel.c_str(), modelInfo, 0, taken, error)) {
        close(fd);
        return -1;
    }
    // Same token form as holdForRemoval, closed by letGoOf.
    return fd + 1;
}

std::string pathInFolder(const std::string &folder, const std::string &name)
{
    // A folder written as on Windows gets a backslash, one written as here a slash.
    bool windowsStyle =
        folder.find('\\') != std::string::npos || (folder.size() >= 2 && folder[1] == ':');
    return folder + (windowsStyle ? "\\" : "/") + name;
}

bool standardInputIsTerminal()
{
    return isatty(STDIN_FILENO) != 0;
}

std::string hostTextAsUtf8(const std::string &text)
{
    // On POSIX the text is passed through unchanged.
    return text;
}

std::string lastSystemErrorText()
{
    return systemReason(errno);
}

std::string systemErrorText(unsigned long error)
{
    return std::strerror(static_cast<int>(error));
}

bool timeParts(int64_t seconds, bool utc, struct tm &parts)
{
    std::time_t time = static_cast<std::time_t>(seconds);
    // The _r forms fill the caller's `parts` instead of shared storage; nullptr, and so false,
    // means the time cannot be broken down.
    return (utc ? gmtime_r(&time, &parts) : localtime_r(&time, &parts)) != nullptr;
}
