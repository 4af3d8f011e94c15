// Starting a program the way a station runs the tool: in a given folder, with standard input
// empty and both outputs caught in files.
#ifndef KESTRUM_TEST_STATION_PROCESS_H
#define KESTRUM_TEST_STATION_PROCESS_H

#include <filesystem>
#include <string>
#include <vector>

struct ProgramRun {
    std::vector<std::string> arguments; // the first names the program, found on the PATH
    std::vector<std::string> environment;
    std::filesystem::path folder;
    std::filesystem::path out;
    std::filesystem::path err;
};

// Runs the program to its end and answers its exit status as the shell sees it (-1 shows as
// 255). A program that does not exit normally, or still runs after runTimeLimitSeconds (waiting
// for a key, say), fails the test and answers -1.
int runProgram(const ProgramRun &run);

inline constexpr int runTimeLimitSeconds = 120;

// This process's environment, without the variables whose names begin with one of `leftOut`.
std::vector<std::string> inheritedEnvironment(const std::vector<std::string> &leftOut);

#endif
