#include "file_io.h"

#include "content_hash.h"
#include "file_permissions.h"
#include "host/folder_listing.h"
#include "host/side_file_name.h"
#include "windows_text.h"

#include <cctype>
#include <string>
#include <windows.h>

namespace config_server::file_io
{

// Paths are UTF-8 inside the library, so every file function is given the path in UTF-16. The
// temporary file beside a master store of maximal path length goes past MAX_PATH characters: the
// path is then given in its long form ("\\?\C:\..."); shorter paths keep their usual form and
// its normalisation.
std::wstring systemPath(const std::string &path)
{
    std::wstring wide = wideFromUtf8(path);
    bool drivePath = wide.size() > 2 && wide[1] == L':' && (wide[2] == L'\\' || wide[2] == L'/');
    if (wide.size() < MAX_PATH || !drivePath)
        return wide;
    std::wstring longForm = L"\\\\?\\" + wide;
    for (wchar_t &c : longForm)
        if (c == L'/')
            c = L'\\';
    return longForm;
}

std::string systemReason(DWORD error)
{
    wchar_t text[256] = L"";
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text / sizeof text[0], nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' ||
                          text[length - 1] == L'.' || text[length - 1] == L' '))
        --length;
    if (length == 0)
        return "system error " + std::to_string(error);
    return utf8FromWide(std::wstring_view(text, length));
}

namespace
{

constexpr DWORD readChunkBytes = 1 << 18;
// A whole file is read in larger pieces, each handed on to be checked as soon as it is read.
constexpr std::size_t readPieceBytes = 1 << 20;

bool isFolder(const std::string &path)
{
    DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool openForReading(const std::string &path, HANDLE &file, std::string &reason)
{
    if (isFolder(path)) {
        reason = "Is a folder";
        return false;
    }
    file = CreateFileW(systemPath(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = systemReason(GetLastError());
        return false;
    }
    return true;
}

// Reads up to size bytes into data; answers the count read.
bool readFully(HANDLE file, char *data, std::size_t size, std::size_t &done)
{
    done = 0;
    while (done < size) {
        DWORD want =
            static_cast<DWORD>(size - done < readChunkBytes ? size - done : readChunkBytes);
        DWORD got = 0;
        if (!ReadFile(file, data + done, want, &got, nullptr))
            return false;
        if (got == 0)
            break;
        done += got;
    }
    return true;
}

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

std::size_t lastSeparator(const std::string &path)
{
    return path.find_last_of("\\/");
}

} // namespace

std::string toNativePath(const char *callerPath)
{
    return callerPath;
}

std::string folderOf(const std::string &path)
{
    std::size_t separator = lastSeparator(path);
    if (separator == std::string::npos)
        return ".";
    return path.substr(0, separator);
}

std::string nameOf(const std::string &path)
{
    std::size_t separator = lastSeparator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string joinPath(const std::string &folder, const std::string &name)
{
    if (!folder.empty() && isSeparator(folder.back()))
        return folder + name;
    return folder + "\\" + name;
}

bool samePath(const std::string &left, const std::string &right)
{
    if (left.size() != right.size())
        return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        auto a = static_cast<unsigned char>(left[i]);
        auto b = static_cast<unsigned char>(right[i]);
        if (std::tolower(a) != std::tolower(b) && !(isSeparator(left[i]) && isSeparator(right[i])))
            return false;
    }
    return true;
}

bool resolveTarget(const std::string &path, std::string &resolved, std::string &reason)
{
    wchar_t full[MAX_PATH * 4];
    constexpr DWORD room = sizeof full / sizeof full[0];
    DWORD length = GetFullPathNameW(wideFromUtf8(path).c_str(), room, full, nullptr);
    if (length == 0 || length >= room) {
        reason = systemReason(GetLastError());
        return false;
    }
    resolved = utf8FromWide(std::wstring_view(full, length));
    return true;
}

// Windows resolves no link of a path here: the full path is the one the file is named by.
std::string absolutePath(const std::string &path)
{
    std::string full;
    std::string reason;
    return resolveTarget(path, full, reason) ? full : path;
}

ReadResult readWholeFile(const std::string &path, std::uint64_t maxBytes, FileBytes &out,
                         std::string &reason, const ReadProgress &onPiece)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!openForReading(path, file, reason))
        return ReadResult::failed;
    // A store is read whole, at its size on disk: a pipe or a device has no such size.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        reason = "it is a pipe or a device, not a regular file";
        CloseHandle(file);
        return ReadResult::failed;
    }
    FileIdentity identity;
    if (!readFileIdentity(file, identity)) {
        reason = systemReason(GetLastError());
        CloseHandle(file);
        return ReadResult::failed;
    }
    if (identity.size > maxBytes) {
        out.identity = identity;
        CloseHandle(file);
        return ReadResult::tooLarge;
    }
    auto size = static_cast<std::size_t>(identity.size);
    auto data = std::make_unique_for_overwrite<char[]>(size + 1);
    std::size_t done = 0;
    for (bool atEnd = false; !atEnd;) {
        std::size_t want = size - done < readPieceBytes ? size - done : readPieceBytes;
        std::size_t got = 0;
        if (!readFully(file, data.get() + done, want, got)) {
            reason = systemReason(GetLastError());
            CloseHandle(file);
            return ReadResult::failed;
        }
        done += got;
        atEnd = done == size || got < want;
        if (onPiece && !onPiece(std::string_view(data.get(), done), atEnd))
            break;
    }
    CloseHandle(file);
    out.data = std::move(data);
    out.size = done;
    out.identity = identity;
    return ReadResult::read;
}

bool hashWholeFile(const std::string &path, std::uint64_t &hash, std::string &reason)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!openForReading(path, file, reason))
        return false;
    auto chunk = std::make_unique_for_overwrite<char[]>(readChunkBytes);
    ContentHash state = startContentHash();
    for (;;) {
        std::size_t got = 0;
        if (!readFully(file, chunk.get(), readChunkBytes, got)) {
            reason = systemReason(GetLastError());
            CloseHandle(file);
            return false;
        }
        addToContentHash(state, chunk.get(), got);
        if (got < readChunkBytes)
            break;
    }
    CloseHandle(file);
    hash = finishContentHash(state);
    return true;
}

bool inspectPath(const std::string &path, PathInfo &out, std::string &reason)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(systemPath(path).c_str(), GetFileExInfoStandard, &data)) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            out = PathInfo{};
            return true;
        }
        reason = systemReason(error);
        return false;
    }
    out.exists = true;
    out.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.isReadOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    out.permissions = 0;
    if (out.isFolder)
        return true;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!openForReading(path, file, reason))
        return false;
    bool ok = readFileIdentity(file, out.identity);
    if (!ok)
        reason = systemReason(GetLastError());
    // A device (NUL, COM1) or a pipe opens like a file.
    out.isRegular = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    return ok;
}

// A read-only target was refused before. The file is shared for deletion, which its own rename
// needs, and for reading: it stays open until after that rename, and other programs must be able
// to read the master it has become meanwhile. It is not shared for writing, so while it is open
// no clean-up can open it to remove it.
CreateResult createTempFile(const std::string &path, const std::string &replacedPath,
                            const PathInfo &replaced, TempFile &out, std::string &reason)
{
    HANDLE file =
        CreateFileW(systemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            return CreateResult::alreadyExists;
        reason = systemReason(error);
        return CreateResult::failed;
    }
    out.handle = reinterpret_cast<std::intptr_t>(file);
    out.path = path;
    if (replaced.exists && !takeOverPermissions(out.handle, path, replacedPath, replaced, reason)) {
        discardTemp(out);
        return CreateResult::failed;
    }
    return CreateResult::created;
}

bool writeToTemp(TempFile &file, const char *data, std::size_t size, std::string &reason)
{
    auto handle = reinterpret_cast<HANDLE>(file.handle);
    std::size_t done = 0;
    while (done < size) {
        DWORD want =
            static_cast<DWORD>(size - done < readChunkBytes ? size - done : readChunkBytes);
        DWORD wrote = 0;
        if (!WriteFile(handle, data + done, want, &wrote, nullptr)) {
            reason = systemReason(GetLastError());
            return false;
        }
        done += wrote;
    }
    return true;
}

bool finishTemp(TempFile &file, FileIdentity &identity, std::string &reason)
{
    auto handle = reinterpret_cast<HANDLE>(file.handle);
    if (!FlushFileBuffers(handle) || !readFileIdentity(handle, identity)) {
        reason = systemReason(GetLastError());
        return false;
    }
    return true;
}

void closeTemp(TempFile &file)
{
    if (file.handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(file.handle));
    file.handle = -1;
}

void discardTemp(TempFile &file)
{
    closeTemp(file);
    if (!file.path.empty())
        DeleteFileW(systemPath(file.path).c_str());
}

ReplaceResult replaceFile(const std::string &tempPath, const std::string &target,
                          std::string &reason)
{
    if (MoveFileExW(systemPath(tempPath).c_str(), systemPath(target).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return ReplaceResult::replaced;
    DWORD error = GetLastError();
    reason = systemReason(error);
    // A file that another program is reading (a copy without delete sharing, say) cannot be
    // replaced until it is closed.
    bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
                error == ERROR_LOCK_VIOLATION;
    return busy ? ReplaceResult::targetBusy : ReplaceResult::failed;
}

// Without MOVEFILE_REPLACE_EXISTING the move never replaces a file: the system checks and moves
// in one step.
ReplaceResult placeWhereNoneIs(const std::string &tempPath, const std::string &target,
                               std::string &reason)
{
    if (MoveFileExW(systemPath(tempPath).c_str(), systemPath(target).c_str(),
                    MOVEFILE_WRITE_THROUGH))
        return ReplaceResult::replaced;
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return ReplaceResult::targetExists;
    reason = systemReason(error);
    return ReplaceResult::failed;
}

bool flushFolder(const std::string &, std::string &)
{
    // MOVEFILE_WRITE_THROUGH has already made the rename durable.
    return true;
}

std::vector<std::string> listFolder(const std::string &folder)
{
    std::vector<std::wstring> wideNames;
    unsigned long ignored = 0;
    ::listFolder(systemPath(folder), wideNames, ignored);
    std::vector<std::string> names;
    for (const std::wstring &name : wideNames)
        names.push_back(utf8FromWide(name));
    return names;
}

std::size_t nameLengthLimit(const std::string &)
{
    return usualNameLengthLimit;
}

// Opened without sharing, which fails while its save holds it open, and removed as it is
// closed.
void removeUnheldTemp(const std::string &folder, const std::string &name)
{
    HANDLE file =
        CreateFileW(systemPath(joinPath(folder, name)).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

std::uint64_t currentProcessId()
{
    return GetCurrentProcessId();
}

} // namespace config_server::file_io
