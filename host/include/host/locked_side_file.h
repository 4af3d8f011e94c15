// Side files (side_file_name.h) that their writer locks for their whole life, on POSIX: the
// temporary file of a save, the temporary copy of a copy. A clean-up removes such a file only
// when it can take its lock, so a live writer's file is never removed, whatever process id the
// writer has and wherever it runs: in another PID namespace (a container), or on another host
// that shares the folder (where the file system passes locks on, as NFS with its lock service
// does).
//
// The writer holds an exclusive flock() from right after the file is made until the file has
// its final name or is removed; a clean-up takes a shared one, which needs no more than the
// permission to read the file. A clean-up that takes the lock of a file made a moment ago,
// before its writer locked it, removes it: the writer, which then finds it cannot lock its file
// or that its name now names nothing, takes another name.
#ifndef KESTRUM_LOCKED_SIDE_FILE_H
#define KESTRUM_LOCKED_SIDE_FILE_H

#include <cstddef>
#include <string>
#include <sys/types.h>

// Creates and locks a new file at `path` with `flags` (O_WRONLY, say) and `mode`. Answers its
// descriptor; or -1 with errno, EEXIST when the name is taken or a clean-up got the new file
// first (try another name).
int createLockedSideFile(const std::string &path, int flags, mode_t mode);

// Removes the side file `name` of the open folder `folderFd` when no writer holds its lock.
// Best effort: a file the process cannot open, or that is not a regular file, stays.
void removeUnlockedSideFile(int folderFd, const std::string &name);
void removeUnlockedSideFile(const std::string &folder, const std::string &name);

// The name length limit of the file system that holds `folder` (at most 255 bytes).
std::size_t nameLengthLimitOf(const std::string &folder);

#endif
