#include "station/copy_flush.h"

// The stand-in of CopyFileA (compat/win32_on_posix) flushed the copy before it gave it its name,
// and flushed its folder after.
bool flushCopyToDisk(const char *)
{
    return true;
}
