/*
 * Gives Station one interface over two back ends, a native POSIX station and a Wine station,
 * chosen once per process from KESTRUM_TEST_TARGET. Each method passes the call to posix_station
 * or wine_station. Operations that only the POSIX side offers add a test failure on Wine, and most
 * then return an empty result. makeStation creates and prepares a station's folders; removeStation
 * clears the back end's state before deleting the root. The file helpers read and write whole
 * files as raw bytes.
 */
#include "station.h"
#include "station_process.h"
#include "station_targets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

StationTarget targetOfEnvironment()
{
    const char *name = std::getenv("KESTRUM_TEST_TARGET");
    // An unset or empty variable, or "posix", selects POSIX. Any value other than "wine" adds a
    // failure but still selects Wine.
    if (name == nullptr || name[0] == '\0' || std::strcmp(name, "posix") == 0)
        return StationTarget::posix;
    if (std::strcmp(name, "wine") != 0)
        ADD_FAILURE() << "KESTRUM_TEST_TARGET must be posix or wine, not " << name;
    return StationTarget::wine;
}

bool onWine()
{
    return stationTarget() == StationTarget::wine;
}

} // namespace

StationTarget stationTarget()
{
    // A static local, so the environment is read only once: a bad value is reported only in the
    // first test that asks.
    static const StationTarget target = targetOfEnvironment();
    return target;
}

fs::path Station::host(const std::string &windowsPath) const
{
    return onWine() ? wine_station::host(*this, windowsPath)
                    : posix_station::host(*this, windowsPath);
}

void Station::setMasterStoreValue(const std::string &value) const
{
    if (onWine())
        wine_station::setMasterStoreValue(*this, value);
    else
        posix_station::setMasterStoreValue(*this, value);
}

void Station::setMasterStoreKeyWithoutValue() const
{
    if (onWine())
        wine_station::setMasterStoreKeyWithoutValue(*this);
    else
        posix_station::setMasterStoreKeyWithoutValue(*this);
}

void Station::removeMasterStoreKey() const
{
    if (onWine())
        wine_station::removeMasterStoreKey(*this);
    else
        posix_station::removeMasterStoreKey(*this);
}

namespace
{

RunResult runProgramOf(const Station &station, Program program,
                       const std::vector<std::string> &arguments, const FaultSettings &faults)
{
    return onWine() ? wine_station::run(station, program, arguments, faults)
                    : posix_station::run(station, program, arguments, faults);
}

StartedRun startProgramOf(const Station &station, Program program,
                          const std::vector<std::string> &arguments, const FaultSettings &faults)
{
    return onWine() ? wine_station::start(station, program, arguments, faults)
                    : posix_station::start(station, program, arguments, faults);
}

} // namespace

RunResult Station::run(const std::vector<std::string> &arguments, const FaultSettings &faults) const
{
    return runProgramOf(*this, Program::kestrum, arguments, faults);
}

RunResult Station::runStore(const std::vector<std::string> &arguments,
                            const FaultSettings &faults) const
{
    return runProgramOf(*this, Program::kestrumStore, arguments, faults);
}

RunResult Station::runStoreAtTerminal(const std::vector<std::string> &arguments,
                                      const std::string &typed) const
{
    if (onWine()) {
        ADD_FAILURE() << "the Wine station cannot run kestrum-store at a terminal";
        // Returns a RunResult with default values, so the calling test still gets a result after
        // the failure.
        return {};
    }
    return posix_station::runStoreAtTerminal(*this, arguments, typed);
}

StartedRun Station::start(const std::vector<std::string> &arguments,
                          const FaultSettings &faults) const
{
    return startProgramOf(*this, Program::kestrum, arguments, faults);
}

StartedRun Station::startStore(const std::vector<std::string> &arguments,
                               const FaultSettings &faults) const
{
    return startProgramOf(*this, Program::kestrumStore, arguments, faults);
}

RunResult Station::finish(const StartedRun &started) const
{
    return onWine() ? wine_station::finish(*this, started) : posix_station::finish(*this, started);
}

void Station::kill(const StartedRun &started) const
{
    // On Wine the failure is recorded, but killProgram is still called with the process ID.
    if (onWine())
        ADD_FAILURE() << "the Wine station cannot kill a run";
    killProgram(started.processId);
}

RunResult Station::runAs(const UserIdentity &user, const std::vector<std::string> &arguments,
                         Program program) const
{
    StartedRun started = startAs(user, arguments, program);
    // A negative process ID means the run never started, so finish is not called and a default
    // result is returned.
    return started.processId < 0 ? RunResult{} : finish(started);
}

StartedRun Station::startAs(const UserIdentity &user, const std::vector<std::string> &arguments,
                            Program program) const
{
    if (onWine()) {
        ADD_FAILURE() << "the Wine station cannot run the tool as another user";
        return {};
    }
    return posix_station::startAs(*this, user, arguments, program);
}

RunResult Station::runPipedToHead(const std::vector<std::string> &arguments, int bytes) const
{
    if (onWine()) {
        ADD_FAILURE() << "the Wine station cannot run the tool into a pipe";
        return {};
    }
    return posix_station::runPipedToHead(*this, arguments, bytes);
}

HeldOutputRun Station::startStoreWithOutputHeld(const std::vector<std::string> &arguments) const
{
    if (onWine()) {
        ADD_FAILURE() << "the Wine station cannot hold the output of a run";
        return {};
    }
    return posix_station::startStoreWithOutputHeld(*this, arguments);
}

bool Station::waitUntilOutputWaits(const HeldOutputRun &started) const
{
    // Unlike the calls above, this and finishHeldOutput have no Wine check and always call the
    // POSIX side.
    return posix_station::waitUntilOutputWaits(started);
}

RunResult Station::finishHeldOutput(const HeldOutputRun &started) const
{
    return posix_station::finishHeldOutput(*this, started);
}

std::string Station::faultSettingPath(const std::string &windowsPath) const
{
    // The library under Wine sees Windows paths, so the path is passed through unchanged; natively
    // the library needs the matching host path.
    return onWine() ? windowsPath : host(windowsPath).string();
}

Station makeStation(const fs::path &parent)
{
    // mkdtemp overwrites the trailing XXXXXX in place, so afterwards pattern holds the name of the
    // new folder.
    std::string pattern = (parent / "kestrum-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "cannot make a temporary folder";
    Station station{pattern, fs::path(pattern) / "work"};
    fs::create_directories(station.work);
    if (onWine())
        wine_station::prepare(station);
    else
        posix_station::prepare(station);
    return station;
}

void removeStation(const Station &station)
{
    if (onWine())
        wine_station::clear(station);
    else
        posix_station::clear(station);
    // The error_code overload does not throw, so files that cannot be removed do not fail
    // teardown.
    std::error_code ignored;
    fs::remove_all(station.root, ignored);
}

namespace
{

bool everyUserMayEnter(const fs::path &folder)
{
    std::error_code error;
    fs::path at = fs::canonical(folder, error);
    if (error)
        return false;
    // Walks from the canonical path up to the root. Every folder on the way must be a directory
    // that others may search: /tmp qualifies only if both / and /tmp have the others-execute bit.
    for (;; at = at.parent_path()) {
        struct stat info = {};
        if (stat(at.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || (info.st_mode & S_IXOTH) == 0)
            return false;
        if (at == at.root_path())
            return true;
    }
}

} // namespace

fs::path temporaryFolderEveryUserMayEnter()
{
    // The process's temporary folder is tried first, then /tmp. An empty path means neither
    // qualifies.
    for (const fs::path &folder : {fs::temp_directory_path(), fs::path("/tmp")})
        if (everyUserMayEnter(folder))
            return folder;
    return {};
}

std::string pausePromptOfTarget()
{
    return onWine() ? wine_station::pausePrompt() : posix_station::pausePrompt();
}

std::string readFile(const fs::path &file)
{
    // Binary mode keeps the bytes exactly. A file that cannot be opened gives an empty string.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const fs::path &file, const std::string &bytes)
{
    // Creates any missing parent folders first; trunc replaces any earlier content completely.
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}
