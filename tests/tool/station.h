// A test station: a machine of its own for one test, with a registry, a C: drive and a working
// folder, on which the built tool is run as a user runs it.
#ifndef KESTRUM_TEST_STATION_H
#define KESTRUM_TEST_STATION_H

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct RunResult {
    int exitStatus = 0; // as the shell sees it: -1 shows as 255
    std::string out;
    std::string err;
    bool logExists = false;
    std::string log;
};

// Environment settings of the fault-injecting library build; a run given any uses that build.
using FaultSettings = std::vector<std::pair<std::string, std::string>>;

struct Station {
    std::filesystem::path root; // everything of the station lives below
    std::filesystem::path work; // the current folder of every run

    // Where a Windows path such as "C:\\IVI\\store.xml" lands on this machine.
    std::filesystem::path host(const std::string &windowsPath) const;

    void setMasterStoreValue(const std::string &value) const;
    void setMasterStoreKeyWithoutValue() const;
    void removeMasterStoreKey() const;

    RunResult run(const std::vector<std::string> &arguments,
                  const FaultSettings &faults = {}) const;
};

Station makeStation();
void removeStation(const Station &station);

// Reads a whole file; empty when it does not exist.
std::string readFile(const std::filesystem::path &file);
void writeFile(const std::filesystem::path &file, const std::string &bytes);

#endif
