#include "host_files.h"

#include "host/folder_listing.h"
#include "host/wide_text.h"

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

const bool fileNamesIgnoreCase = true;

std::string systemErrorText(unsigned long error)
{
    char text[512] = "";
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == '.' || text[length - 1] == ' '))
        text[--length] = '\0';
    if (length == 0)
        std::snprintf(text, sizeof text, "system error %lu", error);
    return text;
}

std::string lastSystemErrorText()
{
    return systemErrorText(GetLastError());
}

namespace
{

std::string systemReason(DWORD error)
{
    return systemErrorText(error);
}

bool isMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The identity of the file at the path itself (not of what a link points at), and the time it
// last changed in any way (its change time), when the system tells it.
bool readIdentityAt(const std::string &path, FileIdentity &identity, FileTime &changedAt)
{
    HANDLE handle = CreateFileA(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    bool read = readFileIdentity(handle, identity);
    FILE_BASIC_INFO times;
    bool timesRead =
        read && GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times) != 0;
    CloseHandle(handle);
    // Not known: it may have been made at any time.
    changedAt = FileTime{INT64_MAX, 0};
    if (timesRead)
        changedAt = fileTimeOf(static_cast<DWORD>(times.ChangeTime.QuadPart >> 32),
                               static_cast<DWORD>(times.ChangeTime.QuadPart));
    return read;
}

} // namespace

// Through the wide functions, in the ANSI code page as the A functions would convert.
bool listFolderNames(const std::string &folder, std::vector<std::string> &names, std::string &error)
{
    names.clear();
    std::vector<std::wstring> wideNames;
    unsigned long reason = 0;
    if (!listFolder(wideFromCodePage(folder, ansiCodePage), wideNames, reason)) {
        error = systemReason(reason);
        return false;
    }
    for (const std::wstring &name : wideNames)
        names.push_back(textInCodePage(name, ansiCodePage));
    return true;
}

bool inspectFile(const std::string &path, HostFile &file, std::string &error)
{
    file = HostFile{};
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        DWORD reason = GetLastError();
        if (isMissing(reason))
            return true;
        error = systemReason(reason);
        return false;
    }
    file.exists = true;
    file.isRegularFile =
        (data.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    file.madeAt = fileTimeOf(data.ftCreationTime.dwHighDateTime, data.ftCreationTime.dwLowDateTime);
    FileTime changedAt;
    if (!readIdentityAt(path, file.identity, changedAt)) {
        DWORD reason = GetLastError();
        if (isMissing(reason)) {
            file = HostFile{};
            return true;
        }
        error = systemReason(reason);
        return false;
    }
    // A copy is made after the last write of what it copies, which it keeps: a creation time
    // before that was carried over from a file removed under the same name moments before
    // (tunnelling). It was then made by its change time at the latest.
    file.madeBy = file.madeAt;
    if (fileTimeOf(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime) >
        file.madeAt)
        file.madeBy = std::max(file.madeAt, changedAt);
    return true;
}

bool openForReading(const std::string &path, ReadingFile &file, std::string &error)
{
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = systemReason(GetLastError());
        return false;
    }
    LARGE_INTEGER size;
    file.system = reinterpret_cast<intptr_t>(handle);
    file.size = GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size)
                    ? static_cast<long long>(size.QuadPart)
                    : -1;
    return true;
}

// ReadFile reads at most 4 GiB less one at a time, and may read less than asked before the end.
long long readFromFile(const ReadingFile &file, char *bytes, size_t most, std::string &error)
{
    auto handle = reinterpret_cast<HANDLE>(file.system);
    size_t done = 0;
    while (done < most) {
        DWORD piece = static_cast<DWORD>(std::min<size_t>(most - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle, bytes + done, piece, &got, nullptr)) {
            error = systemReason(GetLastError());
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return static_cast<long long>(done);
}

void closeReadingFile(ReadingFile &file)
{
    if (file.system != -1)
        CloseHandle(reinterpret_cast<HANDLE>(file.system));
    file = ReadingFile{};
}

// Opened without FILE_FLAG_OPEN_REPARSE_POINT: the file a link names.
bool inspectNamedFile(const std::string &path, HostFile &file, std::string &error)
{
    file = HostFile{};
    HANDLE handle = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD reason = GetLastError();
        if (isMissing(reason))
            return true;
        error = systemReason(reason);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    bool read = GetFileInformationByHandle(handle, &information) != 0;
    DWORD kind = read ? GetFileType(handle) : FILE_TYPE_UNKNOWN;
    DWORD reason = GetLastError();
    CloseHandle(handle);
    if (!read) {
        error = systemReason(reason);
        return false;
    }
    file.exists = true;
    file.isRegularFile =
        kind == FILE_TYPE_DISK && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    file.identity.size =
        (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    return true;
}

bool folderTakesBytes(const std::string &folder, long long size, std::string &error)
{
    HANDLE probe =
        CreateFileA(pathInFolder(folder, "space-probe").c_str(), GENERIC_WRITE, 0, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        error = systemReason(GetLastError());
        return false;
    }
    static const char zeros[65536] = {};
    bool written = true;
    for (long long left = size; written && left > 0;) {
        DWORD piece = static_cast<DWORD>(std::min<long long>(left, sizeof zeros));
        DWORD done = 0;
        written = WriteFile(probe, zeros, piece, &done, nullptr) != 0 && done > 0;
        left -= done;
    }
    written = written && FlushFileBuffers(probe) != 0;
    if (!written)
        error = systemReason(GetLastError());
    CloseHandle(probe);
    return written;
}

bool removeFile(const std::string &path, std::string &error)
{
    if (DeleteFileA(path.c_str()))
        return true;
    error = systemReason(GetLastError());
    return false;
}

RenameOutcome renameWithoutReplacing(const std::string &from, const std::string &to,
                                     std::string &error)
{
    // Without MOVEFILE_REPLACE_EXISTING: a file that has the new name stays.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        return RenameOutcome::renamed;
    DWORD reason = GetLastError();
    if (isMissing(reason))
        return RenameOutcome::sourceMissing;
    if (reason == ERROR_ALREADY_EXISTS || reason == ERROR_FILE_EXISTS)
        return RenameOutcome::targetExists;
    error = systemReason(reason);
    return RenameOutcome::failed;
}

// MOVEFILE_WRITE_THROUGH made the rename durable; Windows has no flush of a folder's names.
bool flushFolder(const std::string &, std::string &)
{
    return true;
}

unsigned long currentProcessId()
{
    return static_cast<unsigned long>(GetCurrentProcessId());
}

// The prune's process itself is what tells: a file set aside is never opened while it waits.
long long holdForRemoval(const std::string &)
{
    return 0;
}

// Only a file held by holdFileLike has a handle to close.
void letGoOf(long long token)
{
    if (token > 0)
        CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(token)));
}

// A process id that names a live process is taken as the prune's, even when the id has been
// reused: the file then stays for a later run.
bool isLeftBehind(const std::string &, unsigned long processId)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD exitCode = 0;
    bool ended = GetExitCodeProcess(process, &exitCode) != 0 && exitCode != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

namespace
{

// The model's access control list (and whether it inherits from the folder), set by name so
// that inherited entries are inherited anew. The owner is the user who runs: only a privileged
// process may give a file to another, and the list says who may open it.
bool takeOverList(const std::string &path, const std::string &model, std::string &error)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL list = nullptr;
    DWORD failure = GetNamedSecurityInfoA(model.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                          nullptr, nullptr, &list, nullptr, &descriptor);
    if (failure != ERROR_SUCCESS) {
        error = systemReason(failure);
        return false;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                            : UNPROTECTED_DACL_SECURITY_INFORMATION);
    std::string name = path;
    failure =
        SetNamedSecurityInfoA(name.data(), SE_FILE_OBJECT, what, nullptr, nullptr, list, nullptr);
    LocalFree(descriptor);
    if (failure == ERROR_SUCCESS)
        return true;
    error = systemReason(failure);
    return false;
}

} // namespace

NewFileOutcome makeFileLike(const std::string &path, const std::string &model, TakenOver &taken,
                            std::string &error)
{
    taken = TakenOver{};
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD reason = GetLastError();
        if (reason == ERROR_FILE_EXISTS || reason == ERROR_ALREADY_EXISTS)
            return NewFileOutcome::nameTaken;
        error = systemReason(reason);
        return NewFileOutcome::failed;
    }
    CloseHandle(file);
    if (takeOverList(path, model, error))
        return NewFileOutcome::made;
    DeleteFileA(path.c_str());
    return NewFileOutcome::failed;
}

// Held open: a save's clean-up, which opens a file to delete it sharing nothing, cannot open it
// meanwhile; this process's rename still can, as the handle shares deleting.
long long holdFileLike(const std::string &path, const std::string &model, TakenOver &taken,
                       std::string &error)
{
    taken = TakenOver{};
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD reason = GetLastError();
        error = systemReason(reason);
        return isMissing(reason) ? 0 : -1;
    }
    if (!takeOverList(path, model, error)) {
        CloseHandle(file);
        return -1;
    }
    return static_cast<long long>(reinterpret_cast<intptr_t>(file));
}

std::string pathInFolder(const std::string &folder, const std::string &name)
{
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        return folder + name;
    return folder + "\\" + name;
}

bool standardInputIsTerminal()
{
    // Only a console has a console mode; _isatty would also take the NUL device for one.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::string hostTextAsUtf8(const std::string &text)
{
    return utf8FromWide(wideFromCodePage(text, ansiCodePage));
}

bool timeParts(int64_t seconds, bool utc, struct tm &parts)
{
    __time64_t time = seconds;
    return (utc ? _gmtime64_s(&parts, &time) : _localtime64_s(&parts, &time)) == 0;
}
