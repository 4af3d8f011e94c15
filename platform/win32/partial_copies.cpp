/*
 * Creates uniquely named temporary copies beside a target, and removes the ones left behind by
 * processes that are no longer running. createPartialCopy builds each name from the target's
 * folder and name, the process id and a per-process counter, and relies on exclusive creation to
 * skip names already in use. removeStalePartialCopies parses each folder entry back into a process
 * id with ownerOf, and unlinks the entry only when that process is neither this one nor alive.
 */
#include "partial_copies.h"

#include "native_path.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace
{

constexpr std::string_view partialSuffix = ".partial";
constexpr int nameAttempts = 100;

bool isDigits(std::string_view text)
{
    // Eighteen digits at most, so atoll cannot overflow a long long.
    if (text.empty() || text.size() > 18)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The process id in the name of a temporary copy, or 0 when the name is not one.
long ownerOf(std::string_view name)
{
    // Example: ".store.xml.4242.7.partial" loses its suffix, then its counter "7", which leaves
    // ".store.xml.4242" with process id 4242.
    if (!name.starts_with('.') || !name.ends_with(partialSuffix))
        return 0;
    name.remove_suffix(partialSuffix.size());
    std::size_t numberDot = name.rfind('.');
    if (numberDot == std::string_view::npos || !isDigits(name.substr(numberDot + 1)))
        return 0;
    name = name.substr(0, numberDot);
    std::size_t processDot = name.rfind('.');
    // A process dot at position 0 means the name has no target part, only the leading dot and
    // numbers.
    if (processDot == 0 || processDot == std::string_view::npos ||
        !isDigits(name.substr(processDot + 1)))
        return 0;
    long long owner = std::atoll(std::string(name.substr(processDot + 1)).c_str());
    // Zero and ids above INT_MAX count as not a copy, so kill never receives 0 or a negative id
    // after narrowing to pid_t.
    return owner > 0 && owner <= INT_MAX ? static_cast<long>(owner) : 0;
}

bool isRunning(long processId)
{
    // Signal 0 only probes; EPERM means the process exists under another user, so its copy is
    // kept.
    return kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

} // namespace

int createPartialCopy(const std::string &target, unsigned permissions, std::string &path)
{
    // Keeps counting across calls, so each copy this process makes tries a new number.
    static unsigned long lastNumber = 0;
    std::string prefix = folderOfNativePath(target) + "/." + nameInNativePath(target) + "." +
                         std::to_string(getpid());
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        path = prefix + "." + std::to_string(++lastNumber) + std::string(partialSuffix);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
        // Only a name collision moves on to the next number; any other failure returns -1, with
        // errno set and path naming the attempt that failed.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void removeStalePartialCopies(const std::string &target)
{
    std::string folder = folderOfNativePath(target);
    DIR *listing = opendir(folder.c_str());
    if (listing == nullptr)
        return;
    while (const dirent *entry = readdir(listing)) {
        long owner = ownerOf(entry->d_name);
        if (owner != 0 && owner != getpid() && !isRunning(owner))
            unlinkat(dirfd(listing), entry->d_name, 0);
    }
    closedir(listing);
}
