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
};

// The names in a folder, without "." and "..". A folder that does not exist holds none.
bool listFolderNames(const std::string &folder, std::vector<std::string> &names,
                     std::string &error);

// What is at the path; without following a link.
bool inspectFile(const std::string &path, HostFile &file, std::string &error);

bool readFileBytes(const std::string &path, std::string &bytes, std::string &error);

bool removeFile(const std::string &path, std::string &error);

enum class RenameOutcome { renamed, sourceMissing, targetExists, failed };

// Gives a file a new name in the same folder, never replacing a file that has that name.
RenameOutcome renameWithoutReplacing(const std::string &from, const std::string &to,
                                     std::string &error);

unsigned long currentProcessId();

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
