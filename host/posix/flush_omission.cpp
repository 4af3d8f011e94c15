/*
 * Lets tests skip chosen flushes. KESTRUM_TEST_LEAVE_OUT_FLUSH holds a comma-separated list of
 * kind names, such as "file-data,backup-copy".
 */
#include "host/flush_omission.h"

#include <cstdlib>
#include <cstring>

namespace
{

const char *nameOf(FlushKind kind)
{
    switch (kind) {
    case FlushKind::fileData:
        return "file-data";
    case FlushKind::folderEntries:
        return "folder-entries";
    case FlushKind::backupCopy:
        return "backup-copy";
    }
    return "";
}

} // namespace

bool flushLeftOut(FlushKind kind)
{
    const char *list = std::getenv("KESTRUM_TEST_LEAVE_OUT_FLUSH");
    if (list == nullptr)
        return false;
    const char *name = nameOf(kind);
    std::size_t length = std::strlen(name);
    for (const char *item = list; *item != '\0';) {
        std::size_t itemLength = std::strcspn(item, ",");
        // Only whole items match: "file-data-x" differs in length, so file-data is still flushed,
        // and empty items between commas match nothing.
        if (itemLength == length && std::strncmp(item, name, length) == 0)
            return true;
        item += itemLength;
        if (*item == ',')
            ++item;
    }
    return false;
}
