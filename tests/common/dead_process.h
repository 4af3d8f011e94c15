// A process id that names no running process: that of a child that has ended.
#ifndef KESTRUM_TEST_DEAD_PROCESS_H
#define KESTRUM_TEST_DEAD_PROCESS_H

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

inline pid_t deadProcessId()
{
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

#endif
