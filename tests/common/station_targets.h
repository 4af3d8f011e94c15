// The two kinds of station behind Station (station.h): the POSIX build of the tool on the
// project's stand-ins, and the Windows build under Wine.
#ifndef KESTRUM_TEST_STATION_TARGETS_H
#define KESTRUM_TEST_STATION_TARGETS_H

#include "station.h"

namespace posix_station
{

void prepare(Station &station);
std::filesystem::path host(const Station &station, const std::string &windowsPath);
void setMasterStoreValue(const Station &station, const std::string &value);
void setMasterStoreKeyWithoutValue(const Station &station);
void removeMasterStoreKey(const Station &station);
RunResult run(const Station &station, Program program, const std::vector<std::string> &arguments,
              const FaultSettings &faults);
StartedRun start(const Station &station, Program program, const std::vector<std::string> &arguments,
                 const FaultSettings &faults);
RunResult finish(const Station &station, const StartedRun &started);
StartedRun startAs(const Station &station, const UserIdentity &user,
                   const std::vector<std::string> &arguments, Program program);
RunResult runPipedToHead(const Station &station, const std::vector<std::string> &arguments,
                         int bytes);
RunResult runStoreAtTerminal(const Station &station, const std::vector<std::string> &arguments,
                             const std::string &typed);
HeldOutputRun startStoreWithOutputHeld(const Station &station,
                                       const std::vector<std::string> &arguments);
bool waitUntilOutputWaits(const HeldOutputRun &started);
RunResult finishHeldOutput(const Station &station, const HeldOutputRun &started);
void clear(const Station &station);
std::string pausePrompt();

} // namespace posix_station

namespace wine_station
{

void prepare(Station &station);
std::filesystem::path host(const Station &station, const std::string &windowsPath);
void setMasterStoreValue(const Station &station, const std::string &value);
void setMasterStoreKeyWithoutValue(const Station &station);
void removeMasterStoreKey(const Station &station);
RunResult run(const Station &station, Program program, const std::vector<std::string> &arguments,
              const FaultSettings &faults);
StartedRun start(const Station &station, Program program, const std::vector<std::string> &arguments,
                 const FaultSettings &faults);
RunResult finish(const Station &station, const StartedRun &started);
void clear(const Station &station);
std::string pausePrompt();

// A Windows program's command under the Wine loader of the build under test, and the
// environment of its runs (the prefix, the pinned locale, and the fault settings given).
std::vector<std::string> windowsCommand(const std::vector<std::string> &arguments);
std::vector<std::string> wineEnvironment(const FaultSettings &faults);

} // namespace wine_station

#endif
