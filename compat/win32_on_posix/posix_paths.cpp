#include "win32_on_posix/posix_win32.h"

#include "host/native_path.h"

#include <cctype>
#include <cstring>
#include <sys/stat.h>

namespace
{

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Length of the part of a path that is never removed: "X:\", "X:", "\\", "\" or nothing.
size_t rootLength(const char *path)
{
    if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
        return isSeparator(path[2]) ? 3 : 2;
    if (isSeparator(path[0]))
        return isSeparator(path[1]) ? 2 : 1;
    return 0;
}

} // namespace

BOOL PathFileExistsA(LPCSTR path)
{
    if (path == nullptr || path[0] == '\0')
        return FALSE;
    struct stat info;
    // A symbolic link is there even when what it names is not, as on Windows.
    return lstat(nativePath(path).c_str(), &info) == 0 ? TRUE : FALSE;
}

BOOL PathRemoveFileSpecA(LPSTR path)
{
    if (path == nullptr)
        return FALSE;
    size_t length = std::strlen(path);
    size_t root = rootLength(path);
    size_t cut = root;
    for (size_t i = length; i > root; --i) {
        if (isSeparator(path[i - 1])) {
            cut = i - 1;
            break;
        }
    }
    if (cut >= length)
        return FALSE;
    path[cut] = '\0';
    return TRUE;
}
