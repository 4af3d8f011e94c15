#include "host_files.h"

#include "host/file_identity.h"
#include "host/file_reading.h"
#include "host/folder_listing.h"
#include "host/native_path.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool inspectFile(const std::string &path, HostFile &file, std::string &error)
{
    file = HostFile{};
    struct stat info;
    if (lstat(nativePath(path.c_str()).c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        error = systemReason(errno);
        return false;
    }
    file.exists = true;
    file.isRegularFile = S_ISREG(info.st_mode);
    file.identity = fileIdentityOf(info);
    file.madeAt = file.identity.modified;
    return true;
}

bool readFileBytes(const std::string &path, std::string &bytes, std::string &error)
{
    bytes.clear();
    // Never waits on a FIFO put in the file's place.
    int fd = open(nativePath(path.c_str()).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = systemReason(errno);
        return false;
    }
    bool read = readToEnd(fd, bytes);
    if (!read)
        error = systemReason(errno);
    close(fd);
    return read;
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
    int result = renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    // A file system that cannot rename without replacing: a new link, then the old name dropped.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS) &&
        link(source.c_str(), target.c_str()) == 0)
        result = unlink(source.c_str());
    if (result == 0)
        return RenameOutcome::renamed;
    if (errno == ENOENT)
        return RenameOutcome::sourceMissing;
    if (errno == EEXIST)
        return RenameOutcome::targetExists;
    error = systemReason(errno);
    return RenameOutcome::failed;
}

unsigned long currentProcessId()
{
    return static_cast<unsigned long>(getpid());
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
    return (utc ? gmtime_r(&time, &parts) : localtime_r(&time, &parts)) != nullptr;
}
