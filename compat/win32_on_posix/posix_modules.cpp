#include "win32_on_posix/posix_win32.h"

#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <string_view>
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

struct LoadedLibrarySearch {
    std::string_view name; // "libName.so"
    std::string path;      // the loaded file's path, when found
};

// Whether a loaded object's file is the library: "libName.so", or a version of it such as
// "libName.so.1", in any folder.
int matchLoadedLibrary(dl_phdr_info *info, size_t, void *data)
{
    auto *search = static_cast<LoadedLibrarySearch *>(data);
    std::string_view path = info->dlpi_name;
    std::string_view file = path.substr(path.rfind('/') + 1);
    if (file != search->name &&
        !(file.starts_with(search->name) && file[search->name.size()] == '.'))
        return 0;
    search->path = path;
    return 1;
}

} // namespace

HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    if (moduleName == nullptr)
        return nullptr;
    // Only a library that the process has loaded already, as on Windows, found among the loaded
    // objects by its file name (whatever version its file carries) and opened by its path: a
    // search by name would go through the folders of whoever calls dlopen, which a sanitizer's
    // interception changes. The reference that this takes is kept, so the handle stays valid as
    // long as the process runs.
    std::string name = sharedLibraryName(moduleName);
    LoadedLibrarySearch search{name, {}};
    if (dl_iterate_phdr(matchLoadedLibrary, &search) == 0)
        return nullptr;
    return static_cast<HMODULE>(dlopen(search.path.c_str(), RTLD_LAZY | RTLD_NOLOAD));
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
