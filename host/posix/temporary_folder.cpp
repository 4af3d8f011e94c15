#include "host/temporary_folder.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace
{

#if defined(O_PATH)
// Enough to walk through a folder and look at it, even one this user may only pass through.
const int walkingFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
const int walkingFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

bool systemFailure(TemporaryFolderError &error, const std::string &folder)
{
    error.fault = FolderFault::systemError;
    error.error = static_cast<unsigned long>(errno);
    error.faultyFolder = folder;
    return false;
}

// The number under which a user namespace that does not map the machine's root (a container
// of a user's, `unshare -Ur`) shows the folders of root, and of every other user it does not map;
// -1 where root is mapped, as outside any such namespace. There the system's folders (/, /tmp)
// are root's, seen under that number, and taken as root's.
long unmappedRootOwner()
{
    std::ifstream map("/proc/self/uid_map");
    unsigned long inside = 0;
    unsigned long outside = 0;
    unsigned long count = 0;
    bool any = false;
    while (map >> inside >> outside >> count) {
        any = true;
        if (outside == 0)
            return -1;
    }
    long overflow = -1;
    std::ifstream overflowUser("/proc/sys/kernel/overflowuid");
    return any && overflowUser >> overflow ? overflow : -1;
}

bool isTrustedOwner(uid_t owner)
{
    static const long rootSeenAs = unmappedRootOwner();
    return owner == geteuid() || owner == 0 ||
           (rootSeenAs >= 0 && owner == static_cast<uid_t>(rootSeenAs));
}

// Whether another user could change what the folder holds: rename or remove an entry (a
// folder of ours among them) and put another in its place.
FolderFault faultOf(const struct stat &info)
{
    if (!S_ISDIR(info.st_mode))
        return FolderFault::notAFolder;
    if (!isTrustedOwner(info.st_uid))
        return FolderFault::ownedByAnotherUser;
    // A sticky folder lets others make entries of their own, but not rename or remove ours.
    bool othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return othersMayWrite && (info.st_mode & S_ISVTX) == 0 ? FolderFault::othersMayRename
                                                           : FolderFault::none;
}

bool judged(int fd, const std::string &folder, TemporaryFolderError &error)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return systemFailure(error, folder);
    error.fault = faultOf(info);
    error.faultyFolder = folder;
    error.owner = static_cast<unsigned long>(info.st_uid);
    error.mode = static_cast<unsigned long>(info.st_mode & 07777);
    return error.fault == FolderFault::none;
}

// Opens the folder at its canonical path, one folder at a time from the root and never through
// a link, judging each: answers its descriptor, or -1.
int openSafeFolder(const std::string &canonical, TemporaryFolderError &error)
{
    int fd = open("/", walkingFlags);
    if (fd < 0) {
        systemFailure(error, "/");
        return -1;
    }
    std::string walked;
    size_t start = 1;
    while (judged(fd, walked.empty() ? "/" : walked, error) && start < canonical.size()) {
        size_t end = canonical.find('/', start);
        end = end == std::string::npos ? canonical.size() : end;
        std::string name = canonical.substr(start, end - start);
        walked += "/" + name;
        start = end + 1;
        int next = openat(fd, name.c_str(), walkingFlags);
        close(fd);
        fd = next;
        if (fd < 0) {
            // A link put in the place of a folder since the path was resolved.
            if (errno == ELOOP || errno == ENOTDIR)
                error.fault = FolderFault::notAFolder, error.faultyFolder = walked;
            else
                systemFailure(error, walked);
            return -1;
        }
    }
    if (error.fault != FolderFault::none) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string randomCharacters()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    if (getentropy(bytes, sizeof bytes) != 0) {
        // No source of randomness: the names still differ, and a taken one is passed over.
        static unsigned counter = 0;
        unsigned long seed = static_cast<unsigned long>(time(nullptr)) ^
                             (static_cast<unsigned long>(getpid()) << 8) ^ ++counter;
        for (unsigned char &byte : bytes)
            byte = static_cast<unsigned char>(seed = seed * 1103515245 + 12345);
    }
    std::string text;
    for (unsigned char byte : bytes)
        text += alphabet[byte % (sizeof alphabet - 1)];
    return text;
}

// Makes the folder under a new name in the parent held open; answers its name, or "".
std::string makeFolderIn(int parent, const char *prefix)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + randomCharacters();
        if (mkdirat(parent, name.c_str(), 0700) == 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    return "";
}

// The names in the folder held open, without "." and "..".
std::vector<std::string> namesIn(int folder)
{
    std::vector<std::string> names;
    int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *listing = listed < 0 ? nullptr : fdopendir(listed);
    if (listing == nullptr) {
        if (listed >= 0)
            close(listed);
        return names;
    }
    while (const dirent *entry = readdir(listing))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names.emplace_back(entry->d_name);
    closedir(listing);
    return names;
}

// Whether the folder opened under the new name is the one just made: this user's, empty, and
// now of mode 0700 (whatever the umask).
bool isOurOwnFolder(int fd, FileIdentity &identity)
{
    struct stat info;
    if (fchmod(fd, 0700) != 0 || fstat(fd, &info) != 0)
        return false;
    identity = fileIdentityOf(info);
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 07777) == 0700 &&
           namesIn(fd).empty();
}

// "/proc/self/fd/N" where the system has a real /proc that leads to the held folder, whatever
// became of its path; else the folder's path.
std::string reachedPath(const TemporaryFolder &folder)
{
    const long procFileSystem = 0x9fa0;
    std::string through = "/proc/self/fd/" + std::to_string(folder.descriptor);
    struct statfs system;
    struct stat held;
    struct stat reached;
    if (statfs("/proc", &system) == 0 && static_cast<long>(system.f_type) == procFileSystem &&
        fstat(folder.descriptor, &held) == 0 && stat(through.c_str(), &reached) == 0 &&
        held.st_dev == reached.st_dev && held.st_ino == reached.st_ino)
        return through;
    return folder.path;
}

void letGo(TemporaryFolder &folder)
{
    if (folder.descriptor >= 0)
        close(folder.descriptor);
    if (folder.parentDescriptor >= 0)
        close(folder.parentDescriptor);
    folder.descriptor = -1;
    folder.parentDescriptor = -1;
}

bool stillInPlace(const TemporaryFolder &folder)
{
    struct stat info;
    return fstatat(folder.parentDescriptor, folder.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(info.st_mode) && info.st_dev == folder.identity.device &&
           info.st_ino == folder.identity.fileId;
}

void removeEntries(int folder)
{
    std::vector<std::string> names = namesIn(folder);
    for (const std::string &name : names) {
        struct stat info;
        if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(info.st_mode)) {
            unlinkat(folder, name.c_str(), 0);
            continue;
        }
        int inner = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0)
            continue;
        removeEntries(inner);
        close(inner);
        unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    }
}

} // namespace

bool makeTemporaryFolder(const char *prefix, TemporaryFolder &folder, TemporaryFolderError &error)
{
    const char *temporary = std::getenv("TMPDIR");
    std::string parent = (temporary != nullptr && temporary[0] == '/') ? temporary : "/tmp";
    error = TemporaryFolderError{};
    error.temporaryFolder = parent;
    char *canonical = realpath(parent.c_str(), nullptr);
    if (canonical == nullptr)
        return systemFailure(error, parent);
    int parentFd = openSafeFolder(canonical, error);
    std::free(canonical);
    if (parentFd < 0)
        return false;
    folder = TemporaryFolder{};
    folder.parentDescriptor = parentFd;
    folder.name = makeFolderIn(parentFd, prefix);
    if (folder.name.empty()) {
        letGo(folder);
        return systemFailure(error, parent);
    }
    folder.path = parent + "/" + folder.name;
    folder.descriptor =
        openat(parentFd, folder.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder.descriptor < 0 || !isOurOwnFolder(folder.descriptor, folder.identity)) {
        // Not the folder just made: another program's, which is left alone.
        error.fault = FolderFault::moved;
        error.faultyFolder = folder.path;
        letGo(folder);
        return false;
    }
    folder.reached = reachedPath(folder);
    return true;
}

bool pathOfEntry(const TemporaryFolder &folder, const std::string &name, std::string &path,
                 TemporaryFolderError &error)
{
    error = TemporaryFolderError{};
    error.faultyFolder = folder.path;
    if (!stillInPlace(folder)) {
        error.fault = FolderFault::moved;
        return false;
    }
    struct stat info;
    if (fstatat(folder.descriptor, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(info.st_mode)) {
        error.fault = FolderFault::entryNotAFile;
        error.faultyFolder = folder.path + "/" + name;
        return false;
    }
    path = folder.reached + "/" + name;
    return true;
}

std::string withFolderPath(const TemporaryFolder &folder, const std::string &text)
{
    if (folder.reached == folder.path)
        return text;
    std::string shown = text;
    const std::string through = folder.reached + "/";
    for (size_t at = shown.find(through); at != std::string::npos;
         at = shown.find(through, at + folder.path.size() + 1))
        shown.replace(at, through.size(), folder.path + "/");
    return shown;
}

void removeTemporaryFolder(TemporaryFolder &folder)
{
    if (folder.descriptor < 0)
        return;
    removeEntries(folder.descriptor);
    if (stillInPlace(folder))
        unlinkat(folder.parentDescriptor, folder.name.c_str(), AT_REMOVEDIR);
    letGo(folder);
}
