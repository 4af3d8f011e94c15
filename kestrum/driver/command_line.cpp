/*
 * Prints the tool's fixed texts (banner, usage, version and error lines) and sorts the argument
 * list into one CommandLineMode. For remove mode it also copies the module name out of the
 * arguments. Nothing here touches the store; runKestrum decides what each mode does.
 */
#include "driver/command_line.h"

#include "kestrum_version.h"

#include <cstdio>
#include <cstring>

void printBanner()
{
    std::fputs("\n", stdout);
    std::fputs("kestrum " KESTRUM_VERSION
               " - installs and removes IVI software modules in the IVI Configuration Store\n",
               stdout);
    std::fputs("\nThis program updates the IVI Configuration Store XML file with data\nprovided "
               "in aseparate XML which has a structure as the Configuration\nStore, but limited "
               "to just PublishedAPI and SoftwareModule definitions.\n\n\n",
               stdout);
    std::fflush(stdout);
}

void printUsage()
{
    std::fputs("SYNTAX:\n", stdout);
    std::fputs("        kestrum.exe [source XML file path]\n", stdout);
    std::fputs("        kestrum.exe remove [IVI Software Module name]\n\n\n", stdout);
    std::fflush(stdout);
}

bool printVersion()
{
    std::fputs("kestrum " KESTRUM_VERSION "\n", stdout);
    // fflush alone can succeed after an earlier write has already failed, so the stream's error
    // indicator is checked too.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    std::fputs("kestrum: cannot write to standard output\n", stderr);
    return false;
}

void printModuleNameTooLong()
{
    std::fputs("Error! The Software Module name is longer than 63 bytes; nothing was changed.\n",
               stderr);
}

void printArgumentNotInCodePage(CommandLineMode mode)
{
    std::fputs(mode == importMode ? "Error! The source XML file path"
                                  : "Error! The Software Module name",
               stderr);
    std::fputs(" cannot be written in the station's code page; nothing was changed.\n", stderr);
}

CommandLineMode readCommandLine(int argc, char **argv, char (&moduleName)[moduleNameSize])
{
    // Help and version are matched before the plain two-argument test, because any other single
    // argument, even one starting with a dash, is taken as the source path.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return helpRequest;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return versionRequest;
    if (argc == 2)
        return importMode;
    if (argc == 3 && std::strcmp(argv[1], "remove") == 0) {
        std::size_t length = std::strlen(argv[2]);
        // moduleNameSize - 1 leaves room for the terminator: a 63-byte name is copied, while a
        // 64-byte one is refused.
        if (length > moduleNameSize - 1u)
            return moduleNameTooLong;
        std::memcpy(moduleName, argv[2], length + 1);
        return removeMode;
    }
    return usageError;
}
