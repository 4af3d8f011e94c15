// What a new file that replaces another takes over from it, so that a save changes the store
// and nothing else: who may read and write it, and the attributes that other programs keep on
// it. One file per platform (file_permissions_posix.cpp, file_permissions_windows.cpp).
#ifndef KESTRUM_CONFIG_SERVER_FILE_PERMISSIONS_H
#define KESTRUM_CONFIG_SERVER_FILE_PERMISSIONS_H

#include "file_io.h"

#include <cstdint>
#include <string>

namespace config_server::file_io
{

// Gives the new file `path`, open as `handle` (a descriptor, or a Windows HANDLE as an
// integer), what it takes over from the file `replacedPath` (inspected as `replaced`). Fails
// when it cannot, with the reason: a new file without them would be open to more, or to fewer,
// than the old one was.
bool takeOverPermissions(std::intptr_t handle, const std::string &path,
                         const std::string &replacedPath, const PathInfo &replaced,
                         std::string &reason);

} // namespace config_server::file_io

#endif
