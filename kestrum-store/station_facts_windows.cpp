/*
 * Gathers the Windows station facts: the ANSI, OEM and console code pages, and the master store
 * registry value as read through the 64-bit view, the 32-bit view and this build's own view. Each
 * view keeps its registry status and its value in both the ANSI code page and UTF-8.
 */
#include "station_facts.h"

#include "host/wide_text.h"
#include "station/master_store_search.h"

#include <windows.h>

namespace
{

// Reads the value through the wide functions, whole, whatever its length.
void readView(RegistryView &view, REGSAM viewFlag)
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\IVI\\ConfigurationServer", 0,
                                   KEY_READ | viewFlag, &key);
    DWORD size = 0;
    if (status == ERROR_SUCCESS)
        status = RegQueryValueExW(key, L"MasterStore", nullptr, nullptr, nullptr, &size);
    // One spare character past the reported size; when the first query fails, size stays 0 and
    // this is a single null.
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    if (status == ERROR_SUCCESS)
        status = RegQueryValueExW(key, L"MasterStore", nullptr, nullptr,
                                  reinterpret_cast<LPBYTE>(data.data()), &size);
    if (key != nullptr)
        RegCloseKey(key);
    view.status = static_cast<unsigned>(status);
    view.found = status == ERROR_SUCCESS;
    if (!view.found)
        return;
    // Trims to the bytes actually returned, then drops trailing nulls, since registry strings may
    // hold their terminator or several.
    data.resize(size / sizeof(wchar_t));
    while (!data.empty() && data.back() == L'\0')
        data.pop_back();
    view.value = textInCodePage(data, CP_ACP);
    view.utf8 = textInCodePage(data, CP_UTF8);
}

} // namespace

StationFacts inspectStation()
{
    StationFacts facts;
    facts.windows = true;
    facts.codePages = {{"ansi", "ANSI", GetACP()},
                       {"oem", "OEM", GetOEMCP()},
                       {"consoleInput", "console input", GetConsoleCP()},
                       {"consoleOutput", "console output", GetConsoleOutputCP()}};
#if defined(_WIN64)
    const char *ownView = "this program's view (64-bit)";
#else
    const char *ownView = "this program's view (32-bit)";
#endif
    RegistryView views[] = {{"view64", "64-bit view", false, 0, "", ""},
                            {"view32", "32-bit view", false, 0, "", ""},
                            {"ownView", ownView, false, 0, "", ""}};
    readView(views[0], KEY_WOW64_64KEY);
    readView(views[1], KEY_WOW64_32KEY);
    // Flag 0 reads the view native to this build, which is why its label depends on _WIN64.
    readView(views[2], 0);
    facts.registryViews.assign(views, views + 3);
    return facts;
}

std::string missingMasterStoreNote(const char * /*masterPath*/)
{
    return "";
}
