/*
 * Runs a shell command through popen and returns the first integer it prints, or -1 if anything
 * fails.
 */
#include "child_peak.h"

#include <cstdio>

long reportedPeakKilobytes(const std::string &command)
{
    std::FILE *child = ::popen(command.c_str(), "r");
    if (child == nullptr)
        return -1;
    long peak = -1;
    if (std::fscanf(child, "%ld", &peak) != 1)
        peak = -1;
    return ::pclose(child) == 0 ? peak : -1;
}
