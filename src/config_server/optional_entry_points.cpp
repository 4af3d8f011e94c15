#include "config_server/optional_entry_points.h"

#include "store_file/win32_api.h"

SetDataComponentPropertyViReal64Function findSetDataComponentPropertyViReal64()
{
    HMODULE library = GetModuleHandleA(configServerLibraryName);
    if (library == nullptr)
        return nullptr;
    FARPROC entryPoint = GetProcAddress(library, "IviConfig_SetDataComponentPropertyViReal64");
    // Through void (*)(), the one function pointer type that converts to any other unremarked.
    return reinterpret_cast<SetDataComponentPropertyViReal64Function>(
        reinterpret_cast<void (*)()>(entryPoint));
}
