#ifndef KESTRUM_COMMAND_LINE_H
#define KESTRUM_COMMAND_LINE_H

// Remove mode: the software module name, at most 63 characters and always zero-terminated.
inline constexpr int moduleNameSize = 64;

// helpRequest and versionRequest: "--help" (or "-h") and "--version", each the only argument.
enum CommandLineMode { importMode, removeMode, usageError, helpRequest, versionRequest };

void printBanner();
void printUsage();
// "kestrum <version>" on a line of its own.
void printVersion();

// Reads the arguments; in remove mode copies at most 63 characters of the name into moduleName,
// which the caller has emptied. An empty name leaves moduleName empty (so the run imports).
CommandLineMode readCommandLine(int argc, char **argv, char (&moduleName)[moduleNameSize]);

#endif
