// Reading an open file on POSIX, through interrupted calls.
#ifndef KESTRUM_FILE_READING_H
#define KESTRUM_FILE_READING_H

#include <cstddef>
#include <string>
#include <sys/types.h>

// Reads up to `most` bytes; answers the count read (fewer only at the end of the file), or -1
// with errno.
ssize_t readUpTo(int fd, char *bytes, std::size_t most);

// Appends what is left of the file to `bytes`; false with errno.
bool readToEnd(int fd, std::string &bytes);

#endif
