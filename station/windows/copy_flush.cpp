#include "station/copy_flush.h"

#include <windows.h>

namespace
{

bool flushOpened(const char *path)
{
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool flushed = FlushFileBuffers(file) != 0;
    CloseHandle(file);
    return flushed;
}

} // namespace

// FlushFileBuffers needs a handle open for writing, which a read-only file does not give: a
// copy of a read-only master is read-only too (CopyFileA copies the attributes), and is made
// writable for the flush only.
bool flushCopyToDisk(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0)
        return flushOpened(path);
    if (!SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY))
        return false;
    bool flushed = flushOpened(path);
    return SetFileAttributesA(path, attributes) && flushed;
}
