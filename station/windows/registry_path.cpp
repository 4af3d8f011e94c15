#include "station/registry_path.h"

#include "compat/win32_api.h"
#include "host/code_page_text.h"
#include "host/wide_text.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

bool isText(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

std::wstring wideName(const char *valueName)
{
    return wideFromCodePage(valueName, ansiCodePage);
}

} // namespace

LSTATUS readRegistryPath(HKEY key, const char *valueName, char *path, DWORD &size, bool &fits)
{
    fits = true;
    // Every character takes at least one byte in the code page: a text that fits `size` bytes
    // there fits `size` UTF-16 units, so a value too long here is too long for the A function.
    std::vector<wchar_t> wide(size + 1);
    DWORD type = REG_NONE;
    DWORD wideBytes = size * sizeof(wchar_t);
    LSTATUS status = RegQueryValueExW(key, wideName(valueName).c_str(), nullptr, &type,
                                      reinterpret_cast<LPBYTE>(wide.data()), &wideBytes);
    if (status != ERROR_SUCCESS)
        return status;
    if (!isText(type)) {
        // Other data are handed over byte for byte, as the A function does.
        if (wideBytes > size) {
            size = wideBytes;
            return ERROR_MORE_DATA;
        }
        std::memcpy(path, wide.data(), wideBytes);
        size = wideBytes;
        return ERROR_SUCCESS;
    }
    int units = static_cast<int>(wideBytes / sizeof(wchar_t));
    bool exact = true;
    auto needed = static_cast<DWORD>(toAnsiCodePage(wide.data(), units, nullptr, 0, exact));
    if (needed > size) {
        size = needed;
        return ERROR_MORE_DATA;
    }
    toAnsiCodePage(wide.data(), units, path, static_cast<int>(size), exact);
    fits = exact;
    size = needed;
    return ERROR_SUCCESS;
}
