// A new folder of this user's in the machine's temporary folder, for work thrown away after:
// "<prefix>" and a few characters of its own. On Windows the paths are in the ANSI code page, as
// the A functions take them.
//
// The folder is held from its making to its removal, so that what is written "in it" cannot
// land elsewhere when another program moves it aside and puts a folder of its own, holding a
// link, in its place:
// - POSIX: the temporary folder, and every folder above it, must be such that no other user can
//   change what it holds (owned by this user or root, writable by no one else unless sticky and
//   owned by this user or root), as ssh asks of a key's folders; else nothing is made. The mode's
//   group bits are the mask of an access control list, so a list that lets another user or group
//   write shows there. The new folder (mode 0700) is held open, and files in it are reached
//   through that descriptor (/proc/self/fd/N on Linux) where the system allows it.
// - Windows: the folder is held open without sharing deletion, so it cannot be renamed or
//   removed, and neither it nor anything reached in it may be a reparse point.
#ifndef KESTRUM_TEMPORARY_FOLDER_H
#define KESTRUM_TEMPORARY_FOLDER_H

#include "host/file_identity.h"

#include <string>

struct TemporaryFolder {
    std::string path;    // as made, for people to read
    std::string reached; // the path through which files in it are reached (path where nothing else)
#if defined(_WIN32)
    void *handle = nullptr;
#else
    int descriptor = -1;
    int parentDescriptor = -1;
    std::string name; // in the parent folder
#endif
    FileIdentity identity;
};

// Why a folder cannot be used.
enum class FolderFault {
    none,
    systemError,        // `error` tells it
    ownedByAnotherUser, // `owner` tells whose it is
    othersMayRename,    // others than the owner may write in it and it is not sticky (`mode`)
    notAFolder,         // a link, a reparse point or something other than a folder
    moved,              // no longer where it was made, or not the folder made
    entryNotAFile,      // an entry of the held folder is a link, a folder or a reparse point
};

struct TemporaryFolderError {
    FolderFault fault = FolderFault::none;
    // The temporary folder that could not be used, and the folder (itself, or one above it) with
    // the fault; empty when the system did not tell it.
    std::string temporaryFolder;
    std::string faultyFolder;
    unsigned long error = 0; // errno; on Windows a GetLastError code
    unsigned long owner = 0;
    unsigned long mode = 0;
};

// Makes and holds the folder; false when the temporary folder is unsafe or cannot be used, and
// then nothing was made.
bool makeTemporaryFolder(const char *prefix, TemporaryFolder &folder, TemporaryFolderError &error);

// The path under which a library that takes only paths reaches the entry `name` of the folder,
// after checking that the folder is still where it was made, and that the entry is a regular
// file or not there (never a link, a folder or a reparse point). Called before and after each
// such call.
bool pathOfEntry(const TemporaryFolder &folder, const std::string &name, std::string &path,
                 TemporaryFolderError &error);

// The text with the path through the held folder written as the folder's own path, for people.
std::string withFolderPath(const TemporaryFolder &folder, const std::string &text);

// Removes what the held folder holds, never following a link, then the folder itself where it
// still is, and lets go of it. Best effort.
void removeTemporaryFolder(TemporaryFolder &folder);

#endif
