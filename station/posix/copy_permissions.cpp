#include "station/copy_permissions.h"

// The stand-in of CopyFileA (compat/win32_on_posix) gave the copy the source's permissions
// before it gave it its name.
bool giveCopyThePermissionsOf(const char *, const char *)
{
    return true;
}
