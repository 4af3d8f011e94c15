// The names of the files kept beside another one for a while: the temporary file of a save,
// the temporary copy of a copy, the lock file of a save on Windows. Each is ".<name>." followed
// by a few bytes of its own (a number, ".tmp"), so that it sorts and reads as belonging to the
// file beside it, and a clean-up finds those of a given file by that beginning.
//
// A file system limits the length of a name (255 bytes on most), and a long name plus the
// bytes added would pass it, so that the file could never be saved. Where the whole would not
// fit, the beginning is ".<the name's leading ASCII characters, cut>~<hash of the whole
// name>.": as long as the limit allows, still told apart from the beginning of any other name,
// and cut only between ASCII characters, which is a character boundary in UTF-8 and in every
// Windows code page alike.
#ifndef KESTRUM_SIDE_FILE_NAME_H
#define KESTRUM_SIDE_FILE_NAME_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The most bytes a name may have on the file systems the tool meets (NAME_MAX on Linux, and
// 255 UTF-16 units on Windows, which a name of at most 255 bytes never exceeds).
inline constexpr std::size_t usualNameLengthLimit = 255;

// The beginning of the names of the files beside `name`, such that it and up to `room` more
// bytes fit within `limit` bytes.
std::string sideFilePrefix(const std::string &name, std::size_t room, std::size_t limit);

// Numbered side files: the prefix, then "<process id>.<count>" and a suffix (".tmp"); the
// room they need after the prefix, with the longest numbers.
inline constexpr std::size_t sideFileNumbersRoom = 10 + 1 + 20;
std::string numberedSideFile(const std::string &prefix, std::uint64_t processId,
                             std::uint64_t count, std::string_view suffix);

// Whether `name` is the prefix, "<digits>.<digits>" and the suffix.
bool isNumberedSideFile(std::string_view name, std::string_view prefix, std::string_view suffix);

// The suffixes of a save's temporary file and of the file in which a restore brings back a lost
// master before it takes the master's name.
inline constexpr std::string_view saveTempSuffix = ".tmp";
inline constexpr std::string_view restoreSideFileSuffix = ".restore";

// The beginning of the names of a restore's side files of the file `name`.
std::string restoreSideFilePrefix(const std::string &name);

// Whether `name`, in the folder of the file `target`, is a side file of it that a killed run may
// have left, whatever process made it: a save's temporary file, a restore's side file, or the
// temporary file of a save to such a side file. `limit` is the folder's name length limit.
bool isSideFileOf(std::string_view name, const std::string &target, std::size_t limit);

// The process id in the name of a numbered side file: that of its last "<digits>.<digits>".
bool processIdOfSideFile(std::string_view name, std::uint64_t &processId);

#endif
