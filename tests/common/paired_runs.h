// Two runs of the tool at once on one master store: what each may log, and whether a change
// that a run reported DONE is in the master afterwards.
#ifndef KESTRUM_TEST_PAIRED_RUNS_H
#define KESTRUM_TEST_PAIRED_RUNS_H

#include "station.h"
#include "store_model.h"

#include <string>
#include <vector>

// The write-back refused because the other run changed the master since this one loaded it.
std::string refusedWriteBack();

// The lines of an import of a module with nothing in it, up to its write-back.
std::string importLines(const std::string &moduleName);

// The lines of a removal up to its write-back, and its last line.
std::string removalLines(const std::string &moduleName);
std::string removedLine(const std::string &moduleName);

// One run of a pair: an import of `module`, or its removal.
struct PairedRun {
    std::vector<std::string> arguments;
    std::string module;
    bool removes = false;
    // The module counts it may find: before or after the other run's save.
    std::vector<int> counts;
};

struct PairFigures {
    int pairs = 0;
    int done = 0;
    int failed = 0;
    int lost = 0;
};

// Checks a pair that ran at once, without any hook: each run ends DONE, or fails because the
// other changed the master, with one of the transcripts that may follow, and at least one is
// DONE. Counts the runs, and the changes reported DONE that `after` lacks.
void tallyPair(const PairedRun &first, const RunResult &firstResult, const PairedRun &second,
               const RunResult &secondResult, const StoreSpec &after, PairFigures &figures);

void printPairFigures(const char *what, const PairFigures &figures);

#endif
