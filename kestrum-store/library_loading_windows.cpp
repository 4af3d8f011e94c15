/*
 * Windows side of loading the library. LoadLibraryA finds the DLL by the system's search; the
 * loaded module's full path and the file version from its version resource are then recorded in
 * the binding. GetProcAddress serves each lookup by name.
 */
#include "host_files.h"
#include "library_binding.h"
#include "library_loading.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace
{

const char *const libraryFileName = "IviConfigServerCAPI.dll";

std::string moduleFile(HMODULE module)
{
    std::vector<char> path(MAX_PATH);
    for (;;) {
        // When the path is truncated, GetModuleFileNameA returns the full buffer size, so the
        // buffer doubles until the length fits, e.g. 260, then 520. A return of zero means failure
        // and gives an empty path.
        DWORD length = GetModuleFileNameA(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return "";
        if (length < path.size())
            return std::string(path.data(), length);
        path.resize(path.size() * 2);
    }
}

// The file version of the file's version resource ("1.1.0.0"); empty when it has none.
std::string fileVersion(const std::string &file)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
    if (size == 0)
        return "";
    std::vector<unsigned char> data(size);
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT fixedSize = 0;
    // VerQueryValueA with "\\" points fixed into data, so data must outlive every use of fixed.
    if (!GetFileVersionInfoA(file.c_str(), 0, size, data.data()) ||
        !VerQueryValueA(data.data(), "\\", reinterpret_cast<void **>(&fixed), &fixedSize) ||
        fixed == nullptr || fixedSize < sizeof *fixed)
        return "";
    char text[64];
    std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu",
                  static_cast<unsigned long>(HIWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned long>(LOWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned long>(HIWORD(fixed->dwFileVersionLS)),
                  static_cast<unsigned long>(LOWORD(fixed->dwFileVersionLS)));
    return text;
}

} // namespace

const char *configServerLibraryFileName()
{
    return libraryFileName;
}

void *openConfigServerLibrary(LibraryBinding &binding)
{
    HMODULE library = LoadLibraryA(libraryFileName);
    if (library == nullptr) {
        DWORD error = GetLastError();
        // Said plainly: Windows' own text of a file that is not there is "Module not found".
        binding.error = error == ERROR_MOD_NOT_FOUND ? "not found" : systemErrorText(error);
        return nullptr;
    }
    binding.file = moduleFile(library);
    binding.version = fileVersion(binding.file);
    return reinterpret_cast<void *>(library);
}

AnyFunction findExport(void *library, const char *name)
{
    FARPROC function = GetProcAddress(reinterpret_cast<HMODULE>(library), name);
    // Cast through void (*)() so the conversion from FARPROC stays between function pointer types.
    return reinterpret_cast<AnyFunction>(reinterpret_cast<void (*)()>(function));
}
