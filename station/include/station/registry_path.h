// The registry value that names the master store, read as a path for the tool's 8-bit path
// buffer.
#ifndef KESTRUM_REGISTRY_PATH_H
#define KESTRUM_REGISTRY_PATH_H

#include "compat/win32_api.h"

// Reads the value `valueName` of the open key into `path`, as RegQueryValueExA does with a data
// buffer of `size` bytes: the same statuses (ERROR_MORE_DATA when the data with their terminating
// zero take more than `size` bytes, ERROR_FILE_NOT_FOUND when there is no such value), and
// `size` set to the number of bytes of data. On Windows the path is in the process's ANSI code
// page, as the A functions take it, and `fits` is false when the code page cannot say the path
// as the registry holds it: the A function would have put another character in place of one it
// cannot say (Ł as L, say), and so named another file. On POSIX the path is the value's bytes,
// UTF-8, and always fits.
LSTATUS readRegistryPath(HKEY key, const char *valueName, char *path, DWORD &size, bool &fits);

#endif
