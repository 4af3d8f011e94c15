#include "store_tool/library_binding.h"
#include "store_tool/library_loading.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

// The library's soname: the major version of its interface.
const char *const sonameOfLibrary = "libIviConfigServerCAPI.so.1";

// The folders the loader searches for this program, in its order: LD_LIBRARY_PATH, the
// program's run path, the system's folders. A plain dlopen by name would search the run path
// of whoever calls it, which a sanitizer's interception of dlopen changes; so each folder is
// tried by its full path.
std::vector<std::string> loaderFolders()
{
    std::vector<std::string> folders;
    void *program = dlopen(nullptr, RTLD_LAZY);
    Dl_serinfo size;
    if (program == nullptr || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0)
        return folders;
    std::vector<unsigned char> storage(size.dls_size);
    auto *info = reinterpret_cast<Dl_serinfo *>(storage.data());
    std::memcpy(info, &size, sizeof size);
    if (dlinfo(program, RTLD_DI_SERINFO, info) != 0)
        return folders;
    for (unsigned i = 0; i < info->dls_cnt; ++i)
        folders.push_back(info->dls_serpath[i].dls_name);
    return folders;
}

bool isFile(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void *openFile(const std::string &path, LibraryBinding &binding)
{
    void *library = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        const char *reason = dlerror();
        binding.error = reason != nullptr ? reason : "it cannot be loaded";
        return nullptr;
    }
    link_map *map = nullptr;
    std::string loaded = path;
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
    for (const std::string &folder : loaderFolders()) {
        std::string path = folder + "/" + sonameOfLibrary;
        if (isFile(path))
            return openFile(path, binding);
    }
    // The loader's cache knows folders of the system's configuration beyond those.
    return openFile(sonameOfLibrary, binding);
}

AnyFunction findExport(void *library, const char *name)
{
    void *symbol = dlsym(library, name);
    AnyFunction function = nullptr;
    static_assert(sizeof function == sizeof symbol);
    std::memcpy(&function, &symbol, sizeof function);
    return function;
}
