/*
 * Works out and checks what two runs at once on one master store may log. For each run,
 * possibleOpenings covers every module count the run may find and the three backup outcomes.
 * possibleTranscripts adds the edit lines, ending either DONE or with a refused write-back and
 * FAILED. tallyRun accepts any of these transcripts and counts DONE changes missing from the final
 * store. tallyPair does this for both runs.
 */
#include "paired_runs.h"

#include "import_transcript.h"
#include "tool_test.h"

#include <algorithm>
#include <cstdio>

namespace
{

// The first free backup number is 1 or, once the other run's backup is there, 2; when both
// runs chose 1, the second to finish its copy fails to make it.
std::vector<std::string> possibleOpenings(const std::vector<int> &counts)
{
    std::vector<std::string> openings;
    const std::string created = "Configuration Store backup created: '";
    const std::string failed = "Error! Configuration Store backup failed: '";
    // Each count gives three openings, so counts {1, 2} yield six possible openings.
    for (int count : counts) {
        openings.push_back(openingLines(count, 1));
        openings.push_back(openingLines(count, 2));
        std::string withFailedBackup = openingLines(count, 1);
        // Only the first backup-created line becomes the failure line; the rest of the opening
        // stays as it is.
        withFailedBackup.replace(withFailedBackup.find(created), created.size(), failed);
        openings.push_back(withFailedBackup);
    }
    return openings;
}

std::vector<std::string> possibleTranscripts(const PairedRun &run, bool done)
{
    std::string edit;
    // For a removal, the removed line is logged after the write-back whether or not the write-back
    // succeeded, and the verdict follows it. An import ends with successfulEnd, or with the
    // refusal and FAILED.
    if (run.removes)
        edit = removalLines(run.module) +
               (done ? "IviConfig_Serialize(hCfg, cfgStorePath): ok\n" : refusedWriteBack()) +
               removedLine(run.module) + (done ? "\nDONE\n" : "\nFAILED\n");
    else
        edit =
            importLines(run.module) + (done ? successfulEnd() : refusedWriteBack() + "\nFAILED\n");
    std::vector<std::string> transcripts;
    for (const std::string &opening : possibleOpenings(run.counts))
        transcripts.push_back(opening + edit);
    return transcripts;
}

bool holdsModule(const StoreSpec &store, const std::string &name)
{
    return std::any_of(store.modules.begin(), store.modules.end(),
                       [&](const ModuleSpec &module) { return module.name == name; });
}

void tallyRun(const PairedRun &run, const RunResult &result, const StoreSpec &after,
              PairFigures &figures)
{
    // Exit status 0 means DONE. 255 is the only other status accepted as a failure.
    bool done = result.exitStatus == 0;
    EXPECT_TRUE(done || result.exitStatus == 255) << result.exitStatus;
    figures.done += done;
    figures.failed += !done;
    std::vector<std::string> expected = possibleTranscripts(run, done);
    EXPECT_NE(std::find(expected.begin(), expected.end(), result.err), expected.end())
        << "the run of " << testing::PrintToString(run.arguments) << " logged:\n"
        << result.err;
    // The log file must repeat stderr exactly.
    EXPECT_EQ(result.log, result.err);
    // An import's change is kept when the module is present afterwards, and a removal's when it is
    // absent; the != flips the test for removals.
    bool changeKept = holdsModule(after, run.module) != run.removes;
    // Only runs that reported DONE can count as losing their change.
    figures.lost += done && !changeKept;
}

} // namespace

std::string refusedWriteBack()
{
    return "*** Error at: IviConfig_Serialize(hCfg, cfgStorePath)\n"
           "*** IviConfig_Serialize: '" +
           masterStorePath + "' was changed by another program since it was loaded\n";
}

std::string importLines(const std::string &moduleName)
{
    // An import of an empty module has no API entries, no components and no reference entries,
    // only the headings.
    return sourceOpening() + publishedAPIsHeading() + moduleSection({.name = moduleName}) +
           componentsSection({}) + referencesHeading();
}

std::string removalLines(const std::string &moduleName)
{
    return "\nRemoving Software Module " + moduleName +
           "...\n"
           "IviConfig_DestroySoftwareModule(hSmCol, smHnd): ok\n";
}

std::string removedLine(const std::string &moduleName)
{
    return "Software Module " + moduleName + " removed.\n";
}

void tallyPair(const PairedRun &first, const RunResult &firstResult, const PairedRun &second,
               const RunResult &secondResult, const StoreSpec &after, PairFigures &figures)
{
    ++figures.pairs;
    // The first run to save after both loaded the master finds it unchanged.
    EXPECT_TRUE(firstResult.exitStatus == 0 || secondResult.exitStatus == 0);
    // Both runs are tallied even when the at-least-one check above failed, so the figures stay
    // complete.
    tallyRun(first, firstResult, after, figures);
    tallyRun(second, secondResult, after, figures);
}

void printPairFigures(const char *what, const PairFigures &figures)
{
    std::printf("[ together ] %s, %d pairs: %d runs DONE, %d FAILED, %d changes lost\n", what,
                figures.pairs, figures.done, figures.failed, figures.lost);
}
