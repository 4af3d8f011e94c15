// kestrum-store backups: the master store's numbered backups, each with its time, its size,
// and whether it loads (with its number of software modules) or why not.
#include "backup_list.h"
#include "command_line.h"
#include "json_output.h"
#include "master_side_files.h"
#include "master_store.h"
#include "subcommands.h"
#include "tool_output.h"
#include "value_text.h"

#include "store/store_reading.h"

namespace
{

// One listed backup and what loading it showed. `backup` points into the MasterBackups list, so
// that list must outlive the state. `modules` means something only when `loads` is true.
struct BackupState {
    const BackupFile *backup = nullptr;
    bool loads = false;
    int32_t modules = 0;
    std::string error;
};

// Loads the backup's file as a store. If the load fails, `loads` stays false and `error` holds the
// reason. If it loads, the software modules are counted, whether that count succeeded becomes
// `loads`, and the store is then closed.
BackupState inspectBackup(const BackupFile &backup)
{
    BackupState state;
    state.backup = &backup;
    IviHandle config = 0;
    if (!loadStore(backup.path, config, state.error))
        return state;
    state.loads = countModules(config, state.modules, state.error);
    closeStore(config);
    return state;
}

// Pads on the left so that numbers line up on their right edge: "7" at width 3 becomes "  7". Text
// that is already as wide as `width`, or wider, is left as it is.
std::string padded(const std::string &text, size_t width)
{
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// Gives either the module count, such as "loads: 3 software modules", or the reason the backup did
// not load.
std::string loadText(const BackupState &state)
{
    std::string text = state.loads ? "loads: " : "does not load: ";
    if (!state.loads)
        return text.append(visibleText(state.error));
    return text.append(countedText(state.modules, "software module", "software modules"));
}

// Each column is as wide as the widest number or byte count among all the backups. Numbers 9 and
// 10 give a width of 2, so 9 is shown as " 9". An empty list gives a single line saying there are
// no backups.
std::string backupsText(const MasterStoreSearch &master, const MasterBackups &backups,
                        const std::vector<BackupState> &states)
{
    std::string where = visibleText(master.path);
    where.append(" in ").append(visibleText(backups.folder));
    if (states.empty())
        return "No backups of the master store " + where + ".\n";
    size_t numberWidth = 0;
    size_t sizeWidth = 0;
    for (const BackupState &state : states) {
        numberWidth = std::max(numberWidth, std::to_string(state.backup->number).size());
        sizeWidth = std::max(sizeWidth, std::to_string(state.backup->file.identity.size).size());
    }
    std::string text = "Backups of the master store " + where + ":\n";
    for (const BackupState &state : states) {
        text.append("  ").append(padded(std::to_string(state.backup->number), numberWidth));
        text.append("  ").append(localTimeText(state.backup->file.madeAt));
        text.append("  ").append(
            padded(std::to_string(state.backup->file.identity.size), sizeWidth));
        text.append(" bytes  ").append(loadText(state)).append("\n");
    }
    return text;
}

// Holds the same facts as the text, but gives time in UTC rather than local time. Each backup gets
// either softwareModules or error. leftBehind appears only when cut-short runs left files behind.
Json backupsJson(const MasterStoreSearch &master, const MasterBackups &backups,
                 const std::vector<BackupState> &states, const std::vector<std::string> &leftBehind)
{
    Json list = Json::array();
    for (const BackupState &state : states) {
        Json item = {{"number", state.backup->number},
                     {"path", jsonText(state.backup->path)},
                     {"time", utcTimeText(state.backup->file.madeAt)},
                     {"size", state.backup->file.identity.size},
                     {"loads", state.loads}};
        if (state.loads)
            item["softwareModules"] = state.modules;
        else
            item["error"] = jsonText(state.error);
        list.push_back(item);
    }
    Json document = {{"masterStore", jsonText(master.path)},
                     {"folder", jsonText(backups.folder)},
                     {"backups", list}};
    if (!leftBehind.empty()) {
        Json paths = Json::array();
        for (const std::string &path : leftBehind)
            paths.push_back(jsonText(path));
        document["leftBehind"] = paths;
    }
    return document;
}

} // namespace

// Every backup is loaded in turn before anything is printed. If listing the backups or listing the
// master's folder for left-behind files fails, the command ends with an error and prints nothing.
int runBackups(const StoreToolCommand &command, const LibraryBinding &binding)
{
    MasterStoreSearch master;
    if (!requireEntryPoints(binding, readingEntryPoints) || !findMasterOrItsFolder(master))
        return exitFailure;
    MasterBackups backups;
    std::string error;
    if (!listMasterBackups(master.path, backups, error))
        return failWith(error);
    std::vector<BackupState> states;
    for (const BackupFile &backup : backups.files)
        states.push_back(inspectBackup(backup));
    std::vector<std::string> leftBehind;
    if (!findLeftBehindSideFiles(master.path, leftBehind, error))
        return failWith("cannot list the folder of the master store: " + error);
    if (command.json)
        printJson(backupsJson(master, backups, states, leftBehind));
    else
        printText(backupsText(master, backups, states) + leftBehindText(leftBehind));
    return exitSuccess;
}
