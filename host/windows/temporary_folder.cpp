#include "host/temporary_folder.h"

#include "host/folder_listing.h"
#include "host/wide_text.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace
{

bool systemFailure(TemporaryFolderError &error, const std::string &folder)
{
    error.fault = FolderFault::systemError;
    error.error = GetLastError();
    error.faultyFolder = folder;
    return false;
}

// Held for as long as the handle is open: shared for reading and writing, never for deletion,
// so that no program can rename or remove the folder meanwhile. A reparse point is opened itself,
// not what it leads to.
HANDLE holdFolder(const std::wstring &folder)
{
    return CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool isPlainFolder(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Whether the path leads, without a reparse point at its end, to the folder held.
bool namesHeldFolder(const TemporaryFolder &folder)
{
    HANDLE handle =
        CreateFileW(wideFromCodePage(folder.path, ansiCodePage).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    FileIdentity identity;
    bool same = isPlainFolder(handle) && readFileIdentity(handle, identity) &&
                identity.device == folder.identity.device &&
                identity.fileId == folder.identity.fileId;
    CloseHandle(handle);
    return same;
}

} // namespace

bool makeTemporaryFolder(const char *prefix, TemporaryFolder &folder, TemporaryFolderError &error)
{
    error = TemporaryFolderError{};
    char temporary[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof temporary, temporary);
    if (length == 0 || length > MAX_PATH)
        return systemFailure(error, "");
    std::string parent = temporary;
    error.temporaryFolder = parent;
    folder = TemporaryFolder{};
    for (unsigned attempt = 0; attempt < 100 && folder.path.empty(); ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%lu-%u", prefix,
                      static_cast<unsigned long>(GetCurrentProcessId()), attempt);
        if (CreateDirectoryA((parent + name).c_str(), nullptr))
            folder.path = parent + name;
        else if (GetLastError() != ERROR_ALREADY_EXISTS)
            return systemFailure(error, parent);
    }
    if (folder.path.empty())
        return systemFailure(error, parent);
    folder.reached = folder.path;
    HANDLE handle = holdFolder(wideFromCodePage(folder.path, ansiCodePage));
    if (handle == INVALID_HANDLE_VALUE || !isPlainFolder(handle) ||
        !readFileIdentity(handle, folder.identity)) {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        // Not the folder just made: another program's, which is left alone.
        error.fault = FolderFault::moved;
        error.faultyFolder = folder.path;
        return false;
    }
    folder.handle = handle;
    return true;
}

bool pathOfEntry(const TemporaryFolder &folder, const std::string &name, std::string &path,
                 TemporaryFolderError &error)
{
    error = TemporaryFolderError{};
    error.faultyFolder = folder.path;
    if (!namesHeldFolder(folder)) {
        error.fault = FolderFault::moved;
        return false;
    }
    path = folder.path + "\\" + name;
    DWORD attributes = GetFileAttributesW(wideFromCodePage(path, ansiCodePage).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        error.fault = FolderFault::entryNotAFile;
        error.faultyFolder = path;
        return false;
    }
    return true;
}

std::string withFolderPath(const TemporaryFolder &, const std::string &text)
{
    return text;
}

void removeTemporaryFolder(TemporaryFolder &folder)
{
    if (folder.handle == nullptr)
        return;
    std::wstring wideFolder = wideFromCodePage(folder.path, ansiCodePage);
    std::vector<std::wstring> names;
    unsigned long ignored = 0;
    if (namesHeldFolder(folder))
        listFolder(wideFolder, names, ignored);
    // A reparse point is removed itself, never what it leads to (DeleteFileW does not follow
    // one); a folder in it is left.
    for (const std::wstring &name : names)
        DeleteFileW((wideFolder + L"\\" + name).c_str());
    CloseHandle(static_cast<HANDLE>(folder.handle));
    folder.handle = nullptr;
    RemoveDirectoryW(wideFolder.c_str());
}
