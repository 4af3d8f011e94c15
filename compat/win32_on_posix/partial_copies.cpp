/*
 * Names, creates and clears the temporary copies. createPartialCopy builds each name from a
 * shortened prefix, the process id and a counter, and tries the next number while a name is taken.
 * removeStalePartialCopies lists the folder and hands each name of that shape to
 * removeUnlockedSideFile.
 */
#include "win32_on_posix/partial_copies.h"

#include "host/folder_listing.h"
#include "host/locked_side_file.h"
#include "host/native_path.h"
#include "host/side_file_name.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace
{

constexpr std::string_view partialSuffix = ".partial";
constexpr int nameAttempts = 100;

// A temporary copy of any file of the folder: ".<name>.<digits>.<digits>.partial".
bool isPartialCopy(std::string_view name)
{
    if (!name.starts_with('.') || !name.ends_with(partialSuffix))
        return false;
    std::string_view numbers = name.substr(0, name.size() - partialSuffix.size());
    std::size_t countDot = numbers.rfind('.');
    // A countDot of 0 is turned away first, so countDot - 1 never wraps. For ".x.12.3.partial",
    // countDot is 5, processDot is 2, and the prefix handed on is ".x.".
    std::size_t processDot = countDot == 0 || countDot == std::string_view::npos
                                 ? std::string_view::npos
                                 : numbers.rfind('.', countDot - 1);
    return processDot != std::string_view::npos && processDot > 0 &&
           isNumberedSideFile(name, name.substr(0, processDot + 1), partialSuffix);
}

} // namespace

int createPartialCopy(const std::string &target, unsigned permissions, std::string &path)
{
    // Shared by every call and only ever raised, so this process never tries one name twice.
    static std::uint64_t lastNumber = 0;
    std::string folder = folderOfNativePath(target);
    std::string prefix =
        sideFilePrefix(nameInNativePath(target), sideFileNumbersRoom + partialSuffix.size(),
                       nameLengthLimitOf(folder));
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        path = folder + "/" +
               numberedSideFile(prefix, static_cast<std::uint64_t>(getpid()), ++lastNumber,
                                partialSuffix);
        int fd = createLockedSideFile(path, O_WRONLY, permissions);
        // Only a name that is already taken earns another number; a success or any other failure
        // is answered as it is.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void removeStalePartialCopies(const std::string &target)
{
    std::string folder = folderOfNativePath(target);
    std::vector<std::string> names;
    int ignored = 0;
    listFolder(folder, names, ignored);
    for (const std::string &name : names)
        if (isPartialCopy(name))
            removeUnlockedSideFile(folder, name);
}
