#include "posix_win32.h"

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <strings.h>

namespace
{

// The shared library that a Windows module name stands for: "Name.dll" is "libName.so".
std::string sharedLibraryName(const std::string &moduleName)
{
    const std::string dll = ".dll";
    if (moduleName.size() > dll.size() &&
        strcasecmp(moduleName.c_str() + moduleName.size() - dll.size(), dll.c_str()) == 0)
        return "lib" + moduleName.substr(0, moduleName.size() - dll.size()) + ".so";
    return moduleName;
}

} // namespace

HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    if (moduleName == nullptr)
        return nullptr;
    // Only a library that the process has loaded already, as on Windows. The reference that this
    // takes is kept, so the handle stays valid as long as the process runs.
    void *library = dlopen(sharedLibraryName(moduleName).c_str(), RTLD_LAZY | RTLD_NOLOAD);
    return static_cast<HMODULE>(library);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    if (module == nullptr || procName == nullptr)
        return nullptr;
    void *symbol = dlsym(module, procName);
    FARPROC procedure = nullptr;
    static_assert(sizeof procedure == sizeof symbol);
    std::memcpy(&procedure, &symbol, sizeof procedure);
    return procedure;
}
