/*
 * Flushes a folder's entries with fsync on the folder. Answers 0 when that works, when tests leave
 * it out, or when the file system refuses fsync on folders (EINVAL, ENOTSUP); else the errno.
 */
#include "host/folder_flush.h"

#include "host/flush_omission.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int flushFolderEntries(const char *folder)
{
    if (flushLeftOut(FlushKind::folderEntries))
        return 0;
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int failure = fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP ? 0 : errno;
    close(fd);
    return failure;
}
