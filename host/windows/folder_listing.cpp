/*
 * Lists a folder's entry names, leaving out . and .., with the Win32 find functions. A missing
 * folder counts as listed and empty; any other failure returns false with the system error code.
 */
#include "host/folder_listing.h"

#include <windows.h>

namespace
{

bool isMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_NO_MORE_FILES;
}

} // namespace

bool listFolder(const std::wstring &folder, std::vector<std::wstring> &names, unsigned long &error)
{
    names.clear();
    bool endsInSeparator = !folder.empty() && (folder.back() == L'\\' || folder.back() == L'/');
    std::wstring pattern = folder + (endsInSeparator ? L"*" : L"\\*");
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return isMissing(error);
    }
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    // A full listing ends with ERROR_NO_MORE_FILES; any other code means the search stopped early.
    error = GetLastError();
    FindClose(search);
    return error == ERROR_NO_MORE_FILES;
}
