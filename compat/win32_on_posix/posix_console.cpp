/*
 * Ignores SIGPIPE, so a write to a readerless pipe just fails.
 */
#include "win32_on_posix/posix_win32.h"

#include <csignal>

void ignoreBrokenPipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}
