#include "host_files.h"

#include "host/folder_listing.h"
#include "host/wide_text.h"

#include <windows.h>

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

// The identity of the file at the path itself (not of what a link points at).
bool readIdentityAt(const std::string &path, FileIdentity &identity)
{
    HANDLE handle = CreateFileA(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    bool read = readFileIdentity(handle, identity);
    CloseHandle(handle);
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
    if (!readIdentityAt(path, file.identity)) {
        DWORD reason = GetLastError();
        if (isMissing(reason)) {
            file = HostFile{};
            return true;
        }
        error = systemReason(reason);
        return false;
    }
    return true;
}

bool readFileBytes(const std::string &path, std::string &bytes, std::string &error)
{
    bytes.clear();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = systemReason(GetLastError());
        return false;
    }
    char chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
            error = systemReason(GetLastError());
            CloseHandle(file);
            return false;
        }
        if (got == 0)
            break;
        bytes.append(chunk, got);
    }
    CloseHandle(file);
    return true;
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
    if (MoveFileExA(from.c_str(), to.c_str(), 0))
        return RenameOutcome::renamed;
    DWORD reason = GetLastError();
    if (isMissing(reason))
        return RenameOutcome::sourceMissing;
    if (reason == ERROR_ALREADY_EXISTS || reason == ERROR_FILE_EXISTS)
        return RenameOutcome::targetExists;
    error = systemReason(reason);
    return RenameOutcome::failed;
}

unsigned long currentProcessId()
{
    return static_cast<unsigned long>(GetCurrentProcessId());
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
