#include "library_binding.h"
#include "library_loading.h"

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <string>

namespace
{

// The library's soname: the major version of its interface.
const char *const sonameOfLibrary = "libIviConfigServerCAPI.so.1";

// The loader itself finds the library by its soname, as it does for kestrum, which imports it:
// LD_LIBRARY_PATH, the program's run path, the loader's cache, the system's folders, in the
// loader's order, passing over a file of another machine or word size. dlmopen into the
// program's own namespace rather than dlopen: a sanitizer intercepts dlopen and calls it from its
// own library, whose run path (none) the loader would then search instead of the program's.
void *openBySoname(LibraryBinding &binding)
{
    void *library = dlmopen(LM_ID_BASE, sonameOfLibrary, RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        const char *reason = dlerror();
        binding.error = reason != nullptr ? reason : "it cannot be loaded";
        return nullptr;
    }
    link_map *map = nullptr;
    std::string loaded = sonameOfLibrary;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name[0] != '\0')
        loaded = map->l_name;
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(loaded, ignored);
    binding.file = absolute.empty() ? loaded : absolute.string();
    return library;
}

} // namespace

const char *configServerLibraryFileName()
{
    return sonameOfLibrary;
}

void *openConfigServerLibrary(LibraryBinding &binding)
{
    return openBySoname(binding);
}

AnyFunction findExport(void *library, const char *name)
{
    void *symbol = dlsym(library, name);
    AnyFunction function = nullptr;
    static_assert(sizeof function == sizeof symbol);
    std::memcpy(&function, &symbol, sizeof function);
    return function;
}
