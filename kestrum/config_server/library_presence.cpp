/*
 * On Windows, loads the configuration server library by name before its first call. When it does
 * not load, writes one line on standard error naming the library, the reason, and the folders
 * Windows searched. The handle is never freed, so the library stays loaded for the rest of the
 * run. On other systems it answers true at once.
 */
#include "config_server/library_presence.h"

#if defined(_WIN32)
#include "config_server/optional_entry_points.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace
{

// The system's text of the error, without the line end and full stop that Windows appends.
void systemErrorText(DWORD error, char *text, DWORD size)
{
    // FormatMessageA answers 0 when it has no text for the error.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, size, nullptr);
    // Trims trailing line ends, full stops and spaces: "Access is denied.\r\n" becomes "Access is
    // denied".
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == '.' || text[length - 1] == ' '))
        --length;
    // With nothing left, the error's number stands in its place, for example "error 5".
    if (length == 0)
        std::snprintf(text, size, "error %lu", static_cast<unsigned long>(error));
    else
        text[length] = '\0';
}

// The folder of the running executable, which Windows searches first.
void executableFolder(char *folder, DWORD size)
{
    DWORD length = GetModuleFileNameA(nullptr, folder, size);
    // A length equal to the size means the path was cut short. The folder is then left empty
    // rather than written wrong.
    if (length == 0 || length >= size) {
        folder[0] = '\0';
        return;
    }
    char *lastSeparator = std::strrchr(folder, '\\');
    if (lastSeparator != nullptr)
        *lastSeparator = '\0';
}

} // namespace

bool configServerLibraryLoads()
{
    if (LoadLibraryA(configServerLibraryName) != nullptr)
        return true;
    DWORD error = GetLastError();
    char reason[512];
    // The two most common failures get wording of their own; any other failure carries the
    // system's text.
    if (error == ERROR_MOD_NOT_FOUND)
        std::snprintf(reason, sizeof reason, "was not found");
    else if (error == ERROR_BAD_EXE_FORMAT)
        // The system's text of this error names no file ("%1 is not a valid Win32 application").
        std::snprintf(reason, sizeof reason, "cannot be loaded (it is no %s library)",
                      sizeof(void *) == 8 ? "64-bit" : "32-bit");
    else {
        char text[400];
        systemErrorText(error, text, sizeof text);
        std::snprintf(reason, sizeof reason, "cannot be loaded (%s)", text);
    }
    char folder[MAX_PATH];
    executableFolder(folder, sizeof folder);
    // The line names the executable's folder, which is empty when its path could not be read, and
    // says that nothing was changed.
    std::fprintf(stderr,
                 "Error! %s %s: Windows looked in the folder of kestrum.exe (%s), the system "
                 "folders, the current folder and the folders on the PATH; nothing was changed.\n",
                 configServerLibraryName, reason, folder);
    return false;
}
#else
bool configServerLibraryLoads()
{
    // Off Windows, the loader has already bound the library by the time the tool starts.
    return true;
}
#endif
