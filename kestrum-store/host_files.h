// What kestrum-store needs of the machine beyond the configuration server library and the
// Windows functions that kestrum calls: listing the backup folder, a file's size and time,
// reading a file's bytes, removing a backup, a throwaway folder for `check`, whether standard
// input is a terminal, and texts and times written for people and scripts.
//
// Paths are written as on Windows, as the master store's path is. On Windows the module calls
// the Win32 functions; elsewhere it maps a path exactly as the stand-ins and the library do
// (nativePath, docs/posix-platform.md) and uses POSIX calls.
#ifndef KESTRUM_STORE_HOST_FILES_H
#define KESTRUM_STORE_HOST_FILES_H

#include "host/file_identity.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

// Whether the file system takes "A.bak" and "a.bak" for one name (Windows), or not.
extern const bool fileNamesIgnoreCase;

struct HostFile {
    bool exists = false;
    bool isRegularFile = false; // a file itself: not a folder, a link or a device
    FileIdentity identity;
    // When the file was made: its creation time on Windows (where a copy keeps the original's
    // modification time), its modification time elsewhere.
    FileTime madeAt;
    // The latest time at which it can have been made; madeAt where nothing says otherwise. On
    // Windows a file made under a name removed moments before may be given the removed file's
    // creation time (tunnelling), which shows as a creation time before its last write: its
    // change time then bounds when it was made.
    FileTime madeBy;
};

// The names in a folder, without "." and "..". A folder that does not exist holds none.
bool listFolderNames(const std::string &folder, std::vector<std::string> &names,
                     std::string &error);

// What is at the path; without following a link.
bool inspectFile(const std::string &path, HostFile &file, std::string &error);

// Reads the file a piece at a time, never more than 64 KiB held: a store may be as large as the
// address space of a 32-bit process allows.
using FileChunkReader = std::function<void(const char *bytes, size_t size)>;
bool readFileInChunks(const std::string &path, const FileChunkReader &take, std::string &error);

// Reads the whole file into `bytes`, in place of what it held, and shows `seen` each piece as it
// arrives. Memory the string already has is used again, so a second file of about the same size
// read into it takes no new memory.
bool readFileBytes(const std::string &path, std::string &bytes, std::string &error,
                   const FileChunkReader &seen);

// A file open for reading: the descriptor on POSIX, the handle on Windows. Both reads above are
// written on these.
struct ReadingFile {
    intptr_t system = -1;
    long long size = -1; // when it is a file itself; -1 for a FIFO or a device
};
bool openForReading(const std::string &path, ReadingFile &file, std::string &error);
// The count read, less than `most` only at the end of the file; -1 with `error`.
long long readFromFile(const ReadingFile &file, char *bytes, size_t most, std::string &error);
void closeReadingFile(ReadingFile &file);

// What the path names, following a link to the file it names; only whether it exists, whether it
// is a file itself (not a folder, a FIFO or a device) and its size.
bool inspectNamedFile(const std::string &path, HostFile &file, std::string &error);

// Whether a new file of `size` bytes fits in the folder, written and flushed; the system's reason
// when not (a full disk, a quota). The file is removed again.
bool folderTakesBytes(const std::string &folder, long long size, std::string &error);

bool removeFile(const std::string &path, std::string &error);

enum class RenameOutcome { renamed, sourceMissing, targetExists, failed };

// Gives a file a new name in the same folder, never replacing a file that has that name. On
// Windows the rename is written through to disk before it returns.
RenameOutcome renameWithoutReplacing(const std::string &from, const std::string &to,
                                     std::string &error);

// Makes the names in a folder survive a power loss, as a rename left them: on POSIX the folder is
// flushed to disk (a file system that cannot flush a folder at all is no failure); on Windows
// renameWithoutReplacing has written its rename through already.
bool flushFolder(const std::string &folder, std::string &error);

unsigned long currentProcessId();

// A backup a prune is about to set aside and remove is held by it until it is gone, so that a
// later run can tell the file a prune cut short left behind from one a live prune is working on:
// on POSIX by an exclusive lock on the file (whatever process id the prune has, in whatever
// container), on Windows by the prune's process being alive. holdForRemoval answers a token for
// letGoOf (-1 when the file cannot be held: another prune holds it).
long long holdForRemoval(const std::string &path);
void letGoOf(long long token);

// Whether the file set aside by process `processId` was left behind: no live prune holds it.
// The same tells a restore's side file left behind by a killed restore, and a temporary file of
// a save that died.
bool isLeftBehind(const std::string &path, unsigned long processId);

// What a file made anew in the place of another (a lost master brought back from its backup)
// took over from that file, its model. Where the process may not give it the model's owner and
// group, it stays the process's, and its group loses any access the model's mode and access
// control list give a group: it is never open to more users than the model.
struct TakenOver {
    bool ownerAndGroup = true;
    std::string modelOwner; // "user 1001, group 1001", where ownerAndGroup is false
    std::string madeOwner;  // the new file's, likewise
    std::string madeMode;   // "0600", likewise
};

enum class NewFileOutcome { made, nameTaken, failed };

// Makes the new, empty file `path` with what it takes over from `model`: its owner and group
// (where the process may give them), its mode and its access control list.
NewFileOutcome makeFileLike(const std::string &path, const std::string &model, TakenOver &taken,
                            std::string &error);

// Holds the file `path` until letGoOf, so that no clean-up of another run takes it for a file
// left behind, and gives it what it takes over from `model` again, as makeFileLike does. Answers
// a token for letGoOf, 0 when the file is gone, -1 with `error` when it cannot be held.
long long holdFileLike(const std::string &path, const std::string &model, TakenOver &taken,
                       std::string &error);

// "folder\name"
std::string pathInFolder(const std::string &folder, const std::string &name);

bool standardInputIsTerminal();

// A text of the library or the registry as UTF-8: on Windows they are in the ANSI code page.
std::string hostTextAsUtf8(const std::string &text);

// The system's text of an error number (errno; on Windows a GetLastError code).
std::string systemErrorText(unsigned long error);

// The system's text of the error the last failed call left (errno; on Windows GetLastError).
std::string lastSystemErrorText();

// The parts of a time given in seconds since 1970-01-01 UTC: in the machine's time zone, or in
// UTC; false when the system cannot tell them.
bool timeParts(int64_t seconds, bool utc, struct tm &parts);

// A time as people read it, in the machine's time zone ("2026-12-01 10:22:03"), and as scripts
// read it, in UTC ("2026-12-01T09:22:03Z").
std::string localTimeText(const FileTime &time);
std::string utcTimeText(const FileTime &time);

#endif
