// Holding a run of the fault-injecting library at a point of its save, so that the test can do
// something (run another station, re-point a link) while it waits there.
#ifndef KESTRUM_TEST_HELD_RUNS_H
#define KESTRUM_TEST_HELD_RUNS_H

#include "station.h"

#include <filesystem>
#include <string>

// Waits, at most 60 s, until the file exists; answers whether it does.
bool waitForFile(const std::filesystem::path &file);

// A gate of the fault-injecting library: the run creates `waiting` when it gets there, and
// goes on once the test creates `file`.
struct Gate {
    std::string setting;
    std::filesystem::path file;
    std::filesystem::path waiting;
};

// A new gate of the station, under C:\gates.
Gate makeGate(const Station &station, const std::string &name);

// Where a run is held: before its save, or after a step inside it.
struct HoldPoint {
    const char *what;
    const char *step; // "" for before the save
};

// The points of a save at which the tests of runs meeting each other hold a run.
inline const HoldPoint holdPointsOfASave[] = {
    {"before its save", ""},
    {"after writing its new content, before flushing it", "written"},
    {"after flushing its new content, before the rename", "flushed"},
};

// The fault settings that hold a run at the point, until the gate opens.
FaultSettings heldAt(const HoldPoint &point, const Gate &gate);

#endif
