#include "config_server/optional_entry_points.h"

#include "compat/win32_api.h"

namespace
{

// A 32-bit library exports a __stdcall entry point under its plain name (from a .def file), or
// under the name its compiler gives it, with the bytes of its arguments: "Name@16", or with a
// leading underscore, "_Name@16". A 64-bit or POSIX library has the plain name alone.
const char *const setDataComponentPropertyViReal64Names[] = {
    "IviConfig_SetDataComponentPropertyViReal64",
    "IviConfig_SetDataComponentPropertyViReal64@16",
    "_IviConfig_SetDataComponentPropertyViReal64@16",
};

} // namespace

SetDataComponentPropertyViReal64Function findSetDataComponentPropertyViReal64()
{
    HMODULE library = GetModuleHandleA(configServerLibraryName);
    if (library == nullptr)
        return nullptr;
    FARPROC entryPoint = nullptr;
    for (const char *name : setDataComponentPropertyViReal64Names)
        if (entryPoint == nullptr)
            entryPoint = GetProcAddress(library, name);
    // Through void (*)(), the one function pointer type that converts to any other unremarked.
    return reinterpret_cast<SetDataComponentPropertyViReal64Function>(
        reinterpret_cast<void (*)()>(entryPoint));
}
