/*
 * Reads from a descriptor until a count of bytes is reached or the file ends, resuming after
 * signals.
 */
#include "host/file_reading.h"

#include <cerrno>
#include <unistd.h>

ssize_t readUpTo(int fd, char *bytes, std::size_t most)
{
    std::size_t done = 0;
    while (done < most) {
        ssize_t got = ::read(fd, bytes + done, most - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool readToEnd(int fd, std::string &bytes)
{
    char chunk[65536];
    for (;;) {
        ssize_t got = readUpTo(fd, chunk, sizeof chunk);
        if (got < 0)
            return false;
        bytes.append(chunk, static_cast<std::size_t>(got));
        // readUpTo answers less than the chunk only at the end of the file. On failure, `bytes`
        // keeps what was read before.
        if (static_cast<std::size_t>(got) < sizeof chunk)
            return true;
    }
}
