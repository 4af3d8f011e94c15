// Paths and system reasons as the Windows file code of the library passes and shows them.
#ifndef KESTRUM_CONFIG_SERVER_WINDOWS_TEXT_H
#define KESTRUM_CONFIG_SERVER_WINDOWS_TEXT_H

#include <string>
#include <windows.h>

namespace config_server::file_io
{

// The path in UTF-16 for the wide file functions, in its long form when it needs one.
std::wstring systemPath(const std::string &path);

// The system's text for an error code, without its final full stop and line break.
std::string systemReason(DWORD error);

} // namespace config_server::file_io

#endif
