// kestrum-store diff [A] B: what differs from store A (by default the master store) to store B.
#include "command_line.h"
#include "diff_output.h"
#include "master_store.h"
#include "store_choice.h"
#include "store_file_diff.h"
#include "subcommands.h"
#include "tool_output.h"
#include "value_text.h"

namespace
{

// The store an operand names; the master store is needed for a backup number and for "master".
bool chooseStore(const std::string &operand, StoreChoice &choice)
{
    if (namesMaster(operand)) {
        MasterStoreSearch master;
        if (!findExistingMasterStore(master))
            return false;
        choice = masterStoreChoice(master);
        return true;
    }
    // Any other operand is a file path as given, unchecked until diffStoreFiles reads it.
    if (!namesBackup(operand)) {
        choice.kind = StoreKind::file;
        choice.path = operand;
        return true;
    }
    MasterStoreSearch master;
    std::string error;
    // A backup is found through findMasterOrItsFolder rather than findExistingMasterStore;
    // chooseBackup's own error is reported here.
    if (!findMasterOrItsFolder(master))
        return false;
    if (chooseBackup(operand, master, choice, error))
        return true;
    reportFailure(error);
    return false;
}

bool chooseStores(const StoreToolCommand &command, StoreChoice &a, StoreChoice &b)
{
    // With two operands A and B come from them, and B is not looked up when A fails; with one, A
    // is the master store and the operand is B.
    if (command.operands.size() == 2)
        return chooseStore(command.operands[0], a) && chooseStore(command.operands[1], b);
    MasterStoreSearch master;
    if (!findExistingMasterStore(master))
        return false;
    a = masterStoreChoice(master);
    return chooseStore(command.operands[0], b);
}

bool diffChosenStores(const StoreChoice &a, const StoreChoice &b, StoreDiff &diff)
{
    FileDiffFailure failure;
    if (diffStoreFiles(a.path, b.path, diff, failure))
        return true;
    // failure.side says which store could not be read, so the message names that store's kind and
    // path.
    const StoreChoice &choice = failure.side == DiffSide::a ? a : b;
    std::string message = storeKindText(choice);
    message.append(" (").append(choice.path).append(") cannot be read: ").append(failure.error);
    reportFailure(message);
    return false;
}

std::string storeLine(const char *label, const StoreChoice &choice)
{
    std::string line = label;
    line.append(": ").append(visibleText(choice.path)).append(" (").append(storeKindText(choice));
    return line.append(")\n");
}

std::string countText(long long differences)
{
    if (differences == 0)
        return "No differences between A and B.\n";
    return countedText(differences, "difference", "differences").append(" from A to B.\n");
}

Json storeJson(const StoreChoice &choice)
{
    // Indexed by the StoreKind value, so this order must match the enum's: master, backup, file.
    const char *kinds[] = {"master", "backup", "file"};
    Json store = {{"path", jsonText(choice.path)}, {"kind", kinds[static_cast<int>(choice.kind)]}};
    // Only a backup carries its number.
    if (choice.kind == StoreKind::backup)
        store["backup"] = choice.backupNumber;
    return store;
}

} // namespace

int runDiff(const StoreToolCommand &command, const LibraryBinding &binding)
{
    StoreChoice a;
    StoreChoice b;
    StoreDiff diff;
    // "-0" or a number past any backup's is a wrong command line, as for restore; a backup
    // number that is well formed but not there is a failure.
    for (const std::string &operand : command.operands)
        if (namesBackup(operand) && !isBackupOperand(operand))
            return usageErrorWith("'" + operand + "' is not a backup number");
    if (!requireEntryPoints(binding, readingEntryPoints) || !chooseStores(command, a, b) ||
        !diffChosenStores(a, b, diff))
        return exitFailure;
    if (command.json) {
        Json document = {{"a", storeJson(a)}, {"b", storeJson(b)}};
        document.update(diffJson(diff));
        printJson(document);
    } else {
        std::string text = storeLine("A", a) + storeLine("B", b);
        std::string lines = diffText(diff, "");
        // A blank line follows the A and B lines; the diff lines get a closing newline only when
        // there are any.
        text.append("\n").append(lines).append(lines.empty() ? "" : "\n");
        printText(text.append(countText(countDifferences(diff))));
    }
    // Only with --exit-code does finding differences fail the command, as a store that cannot be
    // read does.
    return command.exitCode && countDifferences(diff) != 0 ? exitFailure : exitSuccess;
}
