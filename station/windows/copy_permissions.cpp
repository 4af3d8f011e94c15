#include "station/copy_permissions.h"

#include <windows.h>

#include <aclapi.h>

// The source's whole list, the entries it inherits from its own folder included, set on the copy
// as its own and protected from the copy's folder: the copy is open to exactly the users that the
// source is open to. The copy's owner is the user who copied: only a privileged process may give
// a file to another owner.
bool giveCopyThePermissionsOf(const char *sourcePath, const char *copyPath)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL list = nullptr;
    if (GetNamedSecurityInfoA(sourcePath, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    char copy[MAX_PATH + 1] = {};
    lstrcpynA(copy, copyPath, sizeof copy);
    DWORD error = SetNamedSecurityInfoA(
        copy, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
        nullptr, nullptr, list, nullptr);
    LocalFree(descriptor);
    return error == ERROR_SUCCESS;
}
