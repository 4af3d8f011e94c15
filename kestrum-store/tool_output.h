// How kestrum-store ends a subcommand: 0 when it did what it says; 1 with one line on standard
// error saying what it did not do; 2, also with one line, for a command line it cannot take.
#ifndef KESTRUM_STORE_TOOL_OUTPUT_H
#define KESTRUM_STORE_TOOL_OUTPUT_H

#include <string>

inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;
inline constexpr int exitUsage = 2;

// "kestrum-store: MESSAGE" on standard error, its control characters written visibly.
void reportFailure(const std::string &message);

// reportFailure, and exitFailure to return.
int failWith(const std::string &message);

// "kestrum-store: MESSAGE (kestrum-store --help shows the usage)", and exitUsage to return.
int usageErrorWith(const std::string &message);

// Writes a text to standard output as it is.
void printText(const std::string &text);

// The exit status of a subcommand that ended with `status`, after its output: a failed write
// of standard output (a full disk, a reader that went away) fails the command.
int finishOutput(int status);

#endif
