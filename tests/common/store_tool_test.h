// What the end-to-end tests of kestrum-store share: a station with the usual master store, its
// backups made with chosen times, and checks of a run's whole output.
#ifndef KESTRUM_TEST_STORE_TOOL_TEST_H
#define KESTRUM_TEST_STORE_TOOL_TEST_H

#include "tool_test.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

inline const PublishedAPISpec driver10 = {"IviDriver", "IVI-C", 1, 0};
inline const PublishedAPISpec dmm41 = {"IviDmm", "IVI-C", 4, 1};
inline const PublishedAPISpec dmm41Com = {"IviDmm", "IVI-COM", 4, 1};

// Two modules: acme34 with every property, two references and a nested tree of each type of
// data component, and volta6 with nothing but its name and description.
StoreSpec stationStore();

// A time of the backups the tests make: 2026-03-0D 10:00:00 UTC plus `minutes`.
int64_t backupTime(int day, int minutes = 0);

class StoreToolTest : public ToolTest
{
  protected:
    RunResult store(const std::vector<std::string> &arguments,
                    const FaultSettings &faults = {}) const
    {
        return station.runStore(arguments, faults);
    }

    // Writes the store as backup `number` of the master, made at `madeAt` (seconds since 1970).
    void writeBackup(int number, const StoreSpec &spec, int64_t madeAt) const;
    // Gives an existing backup the time it was made.
    void setBackupTime(int number, int64_t madeAt) const;
    // The failure of a master store at `path` that does not exist: off Windows it names the file
    // looked for and the variables that move it, as the station sets them.
    std::string missingMaster(const std::string &path) const;
    // The files beside the master whose names begin with ".<master's name>." (or "." and that):
    // the side files of saves and restores, which none leaves behind.
    std::vector<std::string> sideFilesOfTheMaster() const;
};

// "C:\IVI\ternix\IviConfigurationStore-N.bak"
std::string backupPathText(int number);

// What `show` writes for a module with a name and a description alone.
std::string shownBareModule(const std::string &name, const std::string &description);

// The time as kestrum-store's text shows it, in this machine's time zone, and as its JSON does.
std::string localTime(int64_t seconds);
std::string utcTime(int64_t seconds);

// The run ended with `status`, wrote exactly `out` and `err`, and left no log.txt.
void expectRun(const RunResult &result, int status, const std::string &out,
               const std::string &err = "");

// A failure: status 1, nothing on standard output, and the one line "kestrum-store: MESSAGE".
void expectFailure(const RunResult &result, const std::string &message);

// A wrong command line: status 2 and the one line that says what is wrong.
void expectUsageError(const RunResult &result, const std::string &message);

// The error text the library gives for loading the file at `file`, naming it as `path` (the
// path as kestrum-store gives it to the library).
std::string loadError(const std::filesystem::path &file, const std::string &path);

// Standard output as one JSON document; a test failure when it is not one.
Json jsonOf(const RunResult &result);

#endif
