// Starting a program the way a station runs the tool: in a given folder, with standard input
// empty and both outputs caught in files.
#ifndef KESTRUM_TEST_STATION_PROCESS_H
#define KESTRUM_TEST_STATION_PROCESS_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Another user than this process's, with the primary group and the supplementary groups given.
struct UserIdentity {
    unsigned user = 0;
    unsigned group = 0;
    std::vector<unsigned> groups;
};

struct ProgramRun {
    std::vector<std::string> arguments; // the first names the program, found on the PATH
    std::vector<std::string> environment;
    std::filesystem::path folder;
    std::filesystem::path out;
    std::filesystem::path err;
    // 0 or more: standard output and standard error both go to this descriptor (as with
    // "2>&1 |"), not to the files.
    int outputDescriptor = -1;
    // Set: the program runs as that user (which only root may ask), its outputs caught in files
    // that this process made.
    std::optional<UserIdentity> runAs;
    // Standard input is a terminal of which the program is a job in the background, as one
    // started with "&" from an interactive shell; a program stopped for touching the terminal
    // then ends with stoppedAtTerminalExitStatus.
    bool inBackgroundOfTerminal = false;
    // Set: standard input is a terminal of which the program is the foreground, and this text is
    // typed at it as the program starts.
    std::optional<std::string> typedAtTerminal;
};

inline constexpr int stoppedAtTerminalExitStatus = 150;

// Runs the program to its end and answers its exit status as the shell sees it (-1 shows as
// 255). A program that does not exit normally, or still runs after runTimeLimitSeconds() (waiting
// for a key, say), fails the test and answers -1.
int runProgram(const ProgramRun &run);

// The same in two steps, for a program that runs in the background: startProgram answers its
// process id (or -1, and the test fails), finishProgram waits for it as runProgram does.
int startProgram(const ProgramRun &run);
int finishProgram(int processId, const std::string &name);

// Ends a started program at once, as a power cut would (SIGKILL), and waits until it is gone.
void killProgram(int processId);

// 120 s, or the seconds that KESTRUM_TEST_RUN_TIME_LIMIT gives (the x86 build's runs under an
// emulated 32-bit Wine take minutes each).
int runTimeLimitSeconds();

// This process's environment, without the variables whose names begin with one of `leftOut`.
std::vector<std::string> inheritedEnvironment(const std::vector<std::string> &leftOut);

#endif
