// kestrum-store: sees, compares, restores and prunes a station's configuration store and its
// backups, and checks the configuration server library, beside the tool kestrum.
#include "command_line.h"
#include "library_binding.h"
#include "subcommand_table.h"
#include "tool_output.h"

#include "compat/win32_api.h"

#if defined(_WIN32)
#include "host/code_page_text.h"
#endif

#include <string>

namespace
{

int runSubcommand(const StoreToolCommand &command)
{
    const SubcommandInfo &subcommand = *command.subcommand;
    LibraryBinding binding;
    if (subcommand.bindsLibrary)
        binding = bindConfigServerLibrary();
    return subcommand.run(command, binding);
}

int runStoreTool(int argc, char **argv)
{
    StoreToolCommand command;
    std::string error;
    switch (readStoreToolCommand(argc, argv, command, error)) {
    case CommandLineOutcome::help:
        printStoreToolHelp(command);
        return finishOutput(exitSuccess);
    case CommandLineOutcome::version:
        printStoreToolVersion();
        return finishOutput(exitSuccess);
    case CommandLineOutcome::usageError:
        return usageErrorWith(error);
    case CommandLineOutcome::run:
        break;
    }
    return finishOutput(runSubcommand(command));
}

} // namespace

#if defined(_WIN32)
// Built with -municode: the command line comes in UTF-16, as Windows holds it, so that an
// argument the station's code page cannot carry (a module name, a path) is refused instead of
// best-fit converted into another one.
int wmain(int argc, wchar_t **wideArgv)
{
    CodePageArguments arguments;
    readArgumentsInCodePage(argc, wideArgv, arguments);
    if (arguments.firstNotCarried != 0)
        return usageErrorWith("argument " + std::to_string(arguments.firstNotCarried) +
                              " cannot be written in the station's code page");
    return runStoreTool(argc, arguments.argv.data());
}
#else
int main(int argc, char **argv)
{
    // A reader of the output that goes away makes a write fail, not the program end mid-restore.
    ignoreBrokenPipes();
    return runStoreTool(argc, argv);
}
#endif
