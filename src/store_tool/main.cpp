// kestrum-store: sees, compares, restores and prunes a station's configuration store and its
// backups, and checks the configuration server library, beside the tool kestrum.
#include "store_tool/command_line.h"
#include "store_tool/library_binding.h"
#include "store_tool/subcommands.h"
#include "store_tool/tool_output.h"

#include "store_file/win32_api.h"

namespace
{

int runSubcommand(const StoreToolCommand &command)
{
    if (command.subcommand == Subcommand::prune)
        return runPrune(command);
    LibraryBinding binding = bindConfigServerLibrary();
    switch (command.subcommand) {
    case Subcommand::list:
        return runList(command, binding);
    case Subcommand::show:
        return runShow(command, binding);
    case Subcommand::diff:
        return runDiff(command, binding);
    case Subcommand::backups:
        return runBackups(command, binding);
    case Subcommand::restore:
        return runRestore(command, binding);
    case Subcommand::check:
        return runCheck(command, binding);
    case Subcommand::prune:
        break;
    }
    return runPrune(command);
}

} // namespace

int main(int argc, char **argv)
{
    // A reader of the output that goes away makes a write fail, not the program end mid-restore.
    ignoreBrokenPipes();
    StoreToolCommand command;
    std::string error;
    switch (readStoreToolCommand(argc, argv, command, error)) {
    case CommandLineOutcome::help:
        printStoreToolUsage();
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
