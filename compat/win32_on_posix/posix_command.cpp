#include "win32_on_posix/posix_win32.h"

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

// Whether standard input is a terminal at which this run may wait: one whose foreground it is. A
// job in the background that touched the terminal's settings would be stopped until brought to
// the foreground; one started with "&" goes on instead.
bool inForegroundOfTerminal()
{
    return isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp();
}

int pauseForKey()
{
    std::fputs("Press any key to continue . . . ", stdout);
    std::fflush(stdout);
    if (inForegroundOfTerminal())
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
