// The steps of `check` that put the configuration server library to work, on throwaway files
// only: a copy of the master store, and a new store in a throwaway folder. Never the master
// store itself, never the registry.
#ifndef KESTRUM_STORE_CHECK_STEPS_H
#define KESTRUM_STORE_CHECK_STEPS_H

#include "library_binding.h"

#include "host/temporary_folder.h"

#include <string>
#include <vector>

enum class StepStatus { ok, failed, skipped };

struct CheckStep {
    std::string what;
    StepStatus status = StepStatus::ok;
    std::string detail;
    // Failed only because the library lacks the one entry point kestrum does without.
    bool lacksOptionalEntryPoint = false;
    // Failed for a reason of the station's, not the library's: the master store cannot be
    // loaded, the temporary folder cannot be used.
    bool stationFault = false;
};

// Runs every step in the throwaway folder, in order; a step whose entry points the library
// lacks, or that needs what a failed step did not make, is skipped and says why. Before and after
// each call that takes the path of a file there, the folder must still be the one made and the
// file no link: else the step fails, for a fault of the station's.
std::vector<CheckStep> runCheckSteps(const LibraryBinding &binding, const TemporaryFolder &folder);

#endif
