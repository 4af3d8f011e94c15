/*
 * Writes kestrum-store's failure lines and its output, and gives back the exit status each outcome
 * ends with.
 */
#include "tool_output.h"

#include "value_text.h"

#include <cstdio>

void reportFailure(const std::string &message)
{
    std::string line = "kestrum-store: ";
    line.append(visibleText(message)).append("\n");
    // Flushes standard output first, so that when both streams go to one place the failure line
    // comes after the output already written.
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
}

int failWith(const std::string &message)
{
    reportFailure(message);
    return exitFailure;
}

int usageErrorWith(const std::string &message)
{
    std::string line = message;
    reportFailure(line.append(" (kestrum-store --help shows the usage)"));
    return exitUsage;
}

void printText(const std::string &text)
{
    std::fputs(text.c_str(), stdout);
}

int finishOutput(int status)
{
    // A failed flush, or an error flag left by an earlier printText, turns any status into
    // exitFailure.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    std::fputs("kestrum-store: cannot write to standard output\n", stderr);
    return exitFailure;
}
