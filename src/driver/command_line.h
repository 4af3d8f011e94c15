#ifndef KESTRUM_COMMAND_LINE_H
#define KESTRUM_COMMAND_LINE_H

// Remove mode: the software module name, at most 63 characters and always zero-terminated.
inline constexpr int moduleNameSize = 64;

enum CommandLineMode { importMode, removeMode, usageError };

void printBanner();
void printUsage();

// Reads the arguments; in remove mode copies at most 63 characters of the name into moduleName,
// which the caller has emptied. An empty name leaves moduleName empty (so the run imports).
CommandLineMode readCommandLine(int argc, char **argv, char (&moduleName)[moduleNameSize]);

#endif
