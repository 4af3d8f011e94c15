/*
 * Maps Windows-style paths onto POSIX ones. Drive paths go under a root folder (IVI_DRIVE_ROOT, or
 * defaultDriveRoot when it is unset or empty); other paths only get their backslashes turned into
 * slashes.
 */
#include "host/native_path.h"

#include <cctype>
#include <cstdlib>

namespace
{

bool startsWithDriveLetter(const char *path)
{
    return std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

std::string driveRoot()
{
    const char *root = std::getenv("IVI_DRIVE_ROOT");
    return (root != nullptr && root[0] != '\0') ? root : defaultDriveRoot;
}

void appendWithSlashes(std::string &out, const char *text)
{
    for (const char *c = text; *c != '\0'; ++c)
        out += (*c == '\\') ? '/' : *c;
}

} // namespace

std::string nativePath(const char *windowsStylePath)
{
    std::string out;
    if (windowsStylePath == nullptr)
        return out;
    if (!startsWithDriveLetter(windowsStylePath)) {
        appendWithSlashes(out, windowsStylePath);
        return out;
    }
    // With root R, C:\Users\a gives R/c/Users/a, and C:foo, which has no separator after the
    // colon, gives R/c/foo.
    out = driveRoot();
    out += '/';
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(windowsStylePath[0])));
    const char *rest = windowsStylePath + 2;
    if (*rest != '\\' && *rest != '/')
        out += '/';
    appendWithSlashes(out, rest);
    return out;
}

std::string folderOfNativePath(const std::string &path)
{
    // "/a/b" gives "/a", "/a" gives "/", and a name with no slash gives ".".
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameInNativePath(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
