/*
 * Finds the master store through findMasterStore and reports why it cannot be used. Each finder
 * fails only after reporting.
 */
#include "master_store.h"

#include "compat/win32_api.h"
#include "host_files.h"
#include "station_facts.h"
#include "tool_output.h"

#include <cstdio>

bool findMasterStorePath(MasterStoreSearch &search)
{
    search = findMasterStore();
    // A missing file is not a failure here, only an unreadable registry value.
    if (search.source != MasterStoreSource::unreadableValue)
        return true;
    char status[16];
    std::snprintf(status, sizeof status, "0x%08x", static_cast<unsigned>(search.valueStatus));
    std::string message = "the registry value HKEY_LOCAL_MACHINE\\";
    message.append(configurationServerKey).append(" ").append(masterStoreValue);
    reportFailure(message.append(" that names the master store cannot be read (status ")
                      .append(status)
                      .append(")"));
    return false;
}

namespace
{

bool reportMissing(const MasterStoreSearch &search)
{
    std::string message = "the master store ";
    message.append(search.path).append(" does not exist");
    reportFailure(message.append(missingMasterStoreNote(search.path)));
    return false;
}

// The folder that holds the master store, found as kestrum finds its backup folder's parent.
std::string folderOf(const char *path)
{
    // A longer path is cut to the buffer by snprintf. PathRemoveFileSpecA strips the last part in
    // place and returns false when nothing was stripped, which yields "".
    char folder[cfgStorePathSize];
    std::snprintf(folder, sizeof folder, "%s", path);
    if (!PathRemoveFileSpecA(folder))
        return "";
    return folder;
}

bool folderExists(const std::string &folder)
{
    HostFile file;
    std::string ignored;
    return !folder.empty() && inspectFile(folder, file, ignored) && file.exists &&
           !file.isRegularFile;
}

} // namespace

bool findExistingMasterStore(MasterStoreSearch &search)
{
    if (!findMasterStorePath(search))
        return false;
    // reportMissing always returns false, so this is true only when the store exists.
    return search.exists || reportMissing(search);
}

bool findMasterOrItsFolder(MasterStoreSearch &search)
{
    bool missing = false;
    return findRestorableMaster(search, missing);
}

bool findRestorableMaster(MasterStoreSearch &search, bool &missing)
{
    missing = false;
    if (!findMasterStorePath(search))
        return false;
    if (search.exists)
        return true;
    // A missing master counts as restorable only when its path came from the registry value, fits,
    // and its folder exists as a folder.
    missing = search.source == MasterStoreSource::registryValue && search.pathFits &&
              folderExists(folderOf(search.path));
    return missing || reportMissing(search);
}
