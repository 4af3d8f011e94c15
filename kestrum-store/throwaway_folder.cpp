/*
 * Turns a TemporaryFolderError into one sentence for people, and makes check's throwaway folder
 * under the prefix "kestrum-store-check-". folderFaultText chooses the wording by the kind of
 * fault. The two faults that let another user change the folder share refusal's wording, which
 * ends by saying check writes nothing there.
 */
#include "throwaway_folder.h"

#include "host_files.h"

#include <cstdio>

namespace
{

std::string refusal(const TemporaryFolderError &error, const std::string &why)
{
    return "the temporary folder " + error.temporaryFolder +
           " is refused, for another user could change it: " + error.faultyFolder + " " + why +
           "; check writes nothing there";
}

std::string systemFailureText(const TemporaryFolderError &error)
{
    // An empty temporaryFolder means the failure came before a folder was known, so only the
    // system's text is given.
    if (error.temporaryFolder.empty())
        return systemErrorText(error.error);
    std::string text = "the temporary folder " + error.temporaryFolder + " cannot be used: ";
    // The faulty folder is named only when it is not the temporary folder itself, so the same path
    // is not written twice.
    if (!error.faultyFolder.empty() && error.faultyFolder != error.temporaryFolder)
        text.append(error.faultyFolder).append(": ");
    return text.append(systemErrorText(error.error));
}

} // namespace

std::string folderFaultText(const TemporaryFolderError &error)
{
    char mode[16];
    // The mode in octal with at least four digits, for example "0777" for a folder anyone may
    // write in.
    std::snprintf(mode, sizeof mode, "%04lo", error.mode);
    switch (error.fault) {
    case FolderFault::systemError:
        return systemFailureText(error);
    case FolderFault::ownedByAnotherUser:
        return refusal(error, "belongs to user " + std::to_string(error.owner));
    case FolderFault::othersMayRename:
        return refusal(error, "lets others than its owner write in it and is not sticky (mode " +
                                  std::string(mode) + ")");
    case FolderFault::notAFolder:
        return "the temporary folder " + error.temporaryFolder +
               " is refused: " + error.faultyFolder +
               " is not a folder (a file, or a link put in its place)";
    case FolderFault::moved:
        return "the throwaway folder " + error.faultyFolder +
               " is no longer the one check made (another program moved or replaced it): "
               "nothing more is written there";
    case FolderFault::entryNotAFile:
        return error.faultyFolder + " is a link, a folder or a reparse point that check did not "
                                    "make: nothing is written through it";
    // No fault gives an empty text.
    case FolderFault::none:
        break;
    }
    return "";
}

// On success, folder holds the new folder and error is left as it was.
bool makeThrowawayFolder(TemporaryFolder &folder, std::string &error)
{
    TemporaryFolderError fault;
    if (makeTemporaryFolder("kestrum-store-check-", folder, fault))
        return true;
    error = folderFaultText(fault);
    return false;
}
