// The Windows functions the tool calls: the platform's own on Windows, the project's POSIX
// stand-ins elsewhere.
#ifndef KESTRUM_WIN32_API_H
#define KESTRUM_WIN32_API_H

#if defined(_WIN32)
#include <windows.h>

#include <shlwapi.h>
#include <stdlib.h>

inline int systemCommand(const char *command)
{
    return system(command);
}

// A write to a console pipe whose reader has gone simply fails on Windows.
inline void ignoreBrokenPipes() {}
#else
#include "win32_on_posix/posix_win32.h"
#endif

#endif
