#ifndef KESTRUM_COMMAND_LINE_H
#define KESTRUM_COMMAND_LINE_H

// Remove mode: the software module name, at most 63 bytes and always zero-terminated.
inline constexpr int moduleNameSize = 64;

// helpRequest and versionRequest: "--help" (or "-h") and "--version", each the only argument.
// moduleNameTooLong: remove mode with a name of more than 63 bytes.
enum CommandLineMode {
    importMode,
    removeMode,
    usageError,
    helpRequest,
    versionRequest,
    moduleNameTooLong
};

void printBanner();
void printUsage();
// "kestrum <version>" on a line of its own; false, said on standard error, when it cannot be
// written (a full device, say): a script that asked for it must not read silence as an answer.
bool printVersion();
void printModuleNameTooLong();
// The argument of the mode (the source file path or the module name) holds a character that the
// station's code page cannot carry.
void printArgumentNotInCodePage(CommandLineMode mode);

// Reads the arguments; in remove mode copies the name into moduleName, which the caller has
// emptied. An empty name leaves moduleName empty (so the run imports). A name of more than 63
// bytes is refused whole (moduleNameTooLong): a cut name could name another module.
CommandLineMode readCommandLine(int argc, char **argv, char (&moduleName)[moduleNameSize]);

#endif
