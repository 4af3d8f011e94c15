// The file-system work of the library, one small file per platform (file_io_posix.cpp,
// file_io_windows.cpp): reading a whole file, replacing one atomically, telling whether a file
// is still the one that was read, and cleaning up temporary files that no save holds any more.
//
// Every failing function returns false and leaves the system's reason in `reason`.
#ifndef KESTRUM_CONFIG_SERVER_FILE_IO_H
#define KESTRUM_CONFIG_SERVER_FILE_IO_H

#include "host/file_identity.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace config_server::file_io
{

using ::FileIdentity;

struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    FileIdentity identity;
};

struct PathInfo {
    bool exists = false;
    bool isFolder = false;
    bool isRegular = false; // not a folder, device, pipe or socket
    bool isReadOnly = false;
    std::uint32_t permissions = 0;
    std::uint32_t ownerId = 0;
    std::uint32_t groupId = 0;
    FileIdentity identity;
};

// An open temporary file: a file descriptor, or a Windows HANDLE as an integer.
struct TempFile {
    std::intptr_t handle = -1;
    std::string path;
};

enum class CreateResult { created, alreadyExists, failed };

// The caller's path on this platform (on POSIX through the shared Windows-style path mapping).
std::string toNativePath(const char *callerPath);

// The path with symbolic links resolved and made absolute, for the file or, when it does not
// exist, for its folder.
bool resolveTarget(const std::string &path, std::string &resolved, std::string &reason);
// The path made absolute as it is written, its links not followed: what names the file to the
// caller, wherever its links point.
std::string absolutePath(const std::string &path);
bool samePath(const std::string &left, const std::string &right);
std::string folderOf(const std::string &path);
std::string nameOf(const std::string &path);
std::string joinPath(const std::string &folder, const std::string &name);

// Reads a regular file whole, at its size on disk, in pieces: after each one, onPiece (when
// given) gets all the bytes read so far, the last time with atEnd. When it answers false the
// read stops there and answers read, out holding what was read. A file of more than maxBytes is
// tooLarge, before any memory is reserved for it; out.identity then gives its size.
using ReadProgress = std::function<bool(std::string_view readSoFar, bool atEnd)>;
enum class ReadResult { read, tooLarge, failed };
ReadResult readWholeFile(const std::string &path, std::uint64_t maxBytes, FileBytes &out,
                         std::string &reason, const ReadProgress &onPiece);
bool hashWholeFile(const std::string &path, std::uint64_t &hash, std::string &reason);

// A missing file is no failure: it answers exists = false.
bool inspectPath(const std::string &path, PathInfo &out, std::string &reason);

// Creates a new file that must not exist yet, held open (and so locked against the clean-up of
// stale temporary files) until it is closed. When the file it will replace, `replacedPath`,
// exists, the new one takes its permission bits, access control list and user extended
// attributes (on Windows its access control list) and, where the process may give them, its
// owner and group.
CreateResult createTempFile(const std::string &path, const std::string &replacedPath,
                            const PathInfo &replaced, TempFile &out, std::string &reason);
bool writeToTemp(TempFile &file, const char *data, std::size_t size, std::string &reason);
// Flushes the file to disk and reads its identity; it stays open.
bool finishTemp(TempFile &file, FileIdentity &identity, std::string &reason);
// Closes the file once it has its final name.
void closeTemp(TempFile &file);
// Closes the file if still open and removes it.
void discardTemp(TempFile &file);
enum class ReplaceResult { replaced, targetBusy, targetExists, failed };

// Renames tempPath over target in one step. targetBusy: another program has the target open in
// a way that forbids replacing it (Windows); a later attempt may succeed.
ReplaceResult replaceFile(const std::string &tempPath, const std::string &target,
                          std::string &reason);
// Gives tempPath the name target only where no file has that name: targetExists when one has,
// which is left as it is.
ReplaceResult placeWhereNoneIs(const std::string &tempPath, const std::string &target,
                               std::string &reason);
// Makes a rename inside the folder durable.
bool flushFolder(const std::string &folder, std::string &reason);

std::vector<std::string> listFolder(const std::string &folder);
// The most bytes a name may have in the folder.
std::size_t nameLengthLimit(const std::string &folder);
// Removes a temporary file of the folder unless a save holds it open. Best effort.
void removeUnheldTemp(const std::string &folder, const std::string &name);
std::uint64_t currentProcessId();

} // namespace config_server::file_io

#endif
