// Gates of the fault-injecting library, at which a run waits until the test lets it go on: the
// run creates `waiting` when it gets there, and goes on once the test creates `file`.
#ifndef KESTRUM_TEST_RUN_GATES_H
#define KESTRUM_TEST_RUN_GATES_H

#include "station.h"

#include <filesystem>
#include <string>

struct Gate {
    std::string setting; // the file as the run's fault settings name it
    std::filesystem::path file;
    std::filesystem::path waiting;
};

// A new gate "C:\gates\NAME" of the station.
Gate makeGate(const Station &station, const std::string &name);

// Waits (at most 60 s) until the file exists; whether it does.
bool waitForFile(const std::filesystem::path &file);

// Where a run is held: before its save, or after a step inside it.
struct HoldPoint {
    const char *what;
    const char *step; // "" for before the save
};

inline const HoldPoint holdPoints[] = {
    {"before its save", ""},
    {"after writing its new content, before flushing it", "written"},
    {"after flushing its new content, before the rename", "flushed"},
};

// The fault settings that hold a run's (first) save at the point, at the gate.
FaultSettings heldAt(const HoldPoint &point, const Gate &gate);

#endif
