// Paths and system reasons as the Windows code of the library passes and shows them. Inside the
// library every text is UTF-8 (caller_text.h); Windows takes and gives UTF-16.
#ifndef KESTRUM_CONFIG_SERVER_WINDOWS_TEXT_H
#define KESTRUM_CONFIG_SERVER_WINDOWS_TEXT_H

#include "host/wide_text.h"

#include <string>
#include <string_view>
#include <windows.h>

namespace config_server::file_io
{

// The path (UTF-8) in UTF-16 for the wide file functions, in its long form when it needs one.
std::wstring systemPath(const std::string &path);

// The system's text for an error code, without its final full stop and line break.
std::string systemReason(DWORD error);

} // namespace config_server::file_io

#endif
