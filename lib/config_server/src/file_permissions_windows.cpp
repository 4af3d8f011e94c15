// On Windows a new file takes over the replaced file's access control list (its DACL, and
// whether it inherits from the folder). Its owner is the user who saved: only a privileged
// process may give a file to another owner.
#include "file_permissions.h"

#include "windows_text.h"

#include <aclapi.h>

namespace config_server::file_io
{

bool takeOverPermissions(std::intptr_t, const std::string &path, const std::string &replacedPath,
                         const PathInfo &, std::string &reason)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL list = nullptr;
    DWORD error = GetNamedSecurityInfoW(systemPath(replacedPath).c_str(), SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                                        &descriptor);
    if (error != ERROR_SUCCESS) {
        reason = "cannot read the access control list of the replaced file: " + systemReason(error);
        return false;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    // Set by name, so that the entries inherited from the folder are inherited anew, as the
    // replaced file had them.
    SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                            : UNPROTECTED_DACL_SECURITY_INFORMATION);
    std::wstring newFile = systemPath(path);
    error = SetNamedSecurityInfoW(newFile.data(), SE_FILE_OBJECT, what, nullptr, nullptr, list,
                                  nullptr);
    LocalFree(descriptor);
    if (error == ERROR_SUCCESS)
        return true;
    reason = "cannot give it the access control list of the replaced file: " + systemReason(error);
    return false;
}

} // namespace config_server::file_io
