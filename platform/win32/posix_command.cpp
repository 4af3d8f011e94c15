/*
 * Emulates the system call for the single command "pause", which prompts and then waits for one
 * key on a terminal; any other command answers -1.
 */
#include "posix_win32.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace
{

void waitForOneKey()
{
    struct termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) != 0)
        return;
    struct termios raw = saved;
    // With non-canonical input and no echo, read returns after a single key without Enter, and
    // VMIN 1 with VTIME 0 waits for that key however long it takes.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0)
        return;
    char key;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

int pauseForKey()
{
    std::fputs("Press any key to continue . . . ", stdout);
    std::fflush(stdout);
    // Input that is not a terminal is not waited on.
    if (isatty(STDIN_FILENO))
        waitForOneKey();
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace

int systemCommand(const char *command)
{
    if (command != nullptr && std::strcmp(command, "pause") == 0)
        return pauseForKey();
    return -1;
}
