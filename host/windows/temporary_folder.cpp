#include "host/temporary_folder.h"

#include "host/folder_listing.h"
#include "host/wide_text.h"

#include <windows.h>

#include <cstdio>
#include <vector>

bool makeTemporaryFolder(const char *prefix, std::string &folder, std::string &parent,
                         unsigned long &error)
{
    char temporary[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof temporary, temporary);
    if (length == 0 || length > MAX_PATH) {
        error = GetLastError();
        parent.clear();
        return false;
    }
    parent = temporary;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%lu-%u", prefix,
                      static_cast<unsigned long>(GetCurrentProcessId()), attempt);
        folder = parent + name;
        if (CreateDirectoryA(folder.c_str(), nullptr))
            return true;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    error = GetLastError();
    return false;
}

void removeTemporaryFolder(const std::string &folder)
{
    std::wstring wideFolder = wideFromCodePage(folder, ansiCodePage);
    std::vector<std::wstring> names;
    unsigned long ignored = 0;
    listFolder(wideFolder, names, ignored);
    for (const std::wstring &name : names)
        DeleteFileW((wideFolder + L"\\" + name).c_str());
    RemoveDirectoryW(wideFolder.c_str());
}
