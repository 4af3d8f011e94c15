/*
 * On POSIX, the value's bytes go straight into the path buffer, which always counts as fitting.
 */
#include "station/registry_path.h"

LSTATUS readRegistryPath(HKEY key, const char *valueName, char *path, DWORD &size, bool &fits)
{
    fits = true;
    return RegQueryValueExA(key, valueName, nullptr, nullptr, reinterpret_cast<LPBYTE>(path),
                            &size);
}
