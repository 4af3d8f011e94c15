// Every configuration server call of a representative import and removal failed in turn: no
// crash, the verdict its report form calls for, and a master store that a failed run never
// changed.
#include "tool_test.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

// The tool is given this Windows path, and the test writes the source store at station.host of it.
const std::string sourcePath = "C:\\drivers\\acme34.xml";

// The list has seventeen entries: the two real ones at indexes 0 and 1, then Extra3 to Extra17 at
// indexes 2 to 16, so apis[16] is Extra17.
std::vector<PublishedAPISpec> sourceAPIs()
{
    std::vector<PublishedAPISpec> apis = {{"IviDmm", "IVI-C", 4, 1}, {"IviDriver", "IVI-C", 1, 0}};
    for (int i = 3; i <= 17; ++i)
        apis.push_back({"Extra" + std::to_string(i), "IVI-C", 1, 0});
    return apis;
}

// The master already holds an acme34, with a component and a reference, next to zeta9. Both the
// import and the removal therefore act on a module the master has.
StoreSpec representativeMaster()
{
    ModuleSpec old = {.name = "acme34", .description = "old release"};
    old.components = {stringComponent("Legacy", "x")};
    old.references = {{"IviDriver", "IVI-C", 1, 0}};
    return {{{"IviDriver", "IVI-C", 1, 0}}, {old, {.name = "zeta9"}}};
}

// The source module uses every component kind the helpers build: string, nested structures with a
// real, an integer and a boolean, and an empty structure. The sweep therefore meets the copy calls
// of each kind.
StoreSpec representativeSource()
{
    std::vector<PublishedAPISpec> apis = sourceAPIs();
    ModuleSpec m = {.name = "acme34", .description = "Acme 34", .prefix = "acme34"};
    m.references = {apis[0], apis[1], apis[16]}; // the last one is past the cap: dropped
    m.components = {
        stringComponent("Resource", "GPIB0::22::INSTR"),
        structure("Settings", {structure("Trigger", {realComponent("Delay", 0.5)}),
                               integerComponent("Digits", 6), booleanComponent("AutoZero", true)}),
        structure("Empty", {}),
    };
    return {apis, {m}};
}

// Call texts of the search, whose failures are reported but never fail the run.
bool isUnflaggedCall(const std::string &callText)
{
    // A call text belongs to the search when it names searchHere or searchWhat, or when it starts
    // with IviConfig_GetPublishedAPIProperty and is made on handle h. rfind with position 0 tests
    // only the start of the text.
    return callText.find("searchHere") != std::string::npos ||
           callText.find("searchWhat") != std::string::npos ||
           (callText.rfind("IviConfig_GetPublishedAPIProperty", 0) == 0 &&
            callText.find("(h, ") != std::string::npos);
}

// The scan returns true at the first "*** Error at: " line whose call is outside the search. Only
// such a failure forbids a DONE ending.
bool reportsAFlaggedFailure(const std::string &log)
{
    std::istringstream lines(log);
    std::string line;
    const std::string marker = "*** Error at: ";
    while (std::getline(lines, line))
        if (line.rfind(marker, 0) == 0 && !isUnflaggedCall(line.substr(marker.size())))
            return true;
    return false;
}

// The run writes one call text per line. The sweep pairs line k with failure number k.
std::vector<std::string> callLog(const fs::path &file)
{
    std::vector<std::string> calls;
    std::istringstream lines(readFile(file));
    std::string line;
    while (std::getline(lines, line))
        calls.push_back(line);
    return calls;
}

class FaultSweepTest : public ToolTest
{
  protected:
    // This is the master text before any run, taken by sweep. Every later check compares against
    // it.
    std::string original;

    // Each run starts from the same master with no backups. Its first backup is therefore always
    // number 1, which checkRun compares.
    void restoreMaster() const
    {
        writeFile(master(), original);
        fs::remove_all(station.host(backupFolderPath));
    }

    // Runs the scenario with one injected failure and checks what a user must be able to rely on.
    void checkRun(const std::vector<std::string> &arguments, const FaultSettings &faults) const
    {
        restoreMaster();
        RunResult result = station.run(arguments, faults);
        // Any other exit status stops this check at once, since nothing else about the run can be
        // relied on.
        ASSERT_TRUE(result.exitStatus == 0 || result.exitStatus == 255) << result.err;
        EXPECT_EQ(result.log, result.err);
        bool done = result.err.ends_with("\nDONE\n");
        EXPECT_TRUE(done || result.err.ends_with("\nFAILED\n")) << result.err;
        EXPECT_EQ(result.exitStatus, done ? 0 : 255);
        // Failures in the search may still end DONE. Any other reported failure must not.
        if (reportsAFlaggedFailure(result.err)) {
            EXPECT_FALSE(done) << result.err;
        }
        // A failed run leaves the master byte for byte. A DONE run may change it, so its master is
        // only read back as a store.
        if (!done) {
            EXPECT_EQ(readFile(master()), original) << result.err;
        } else {
            readStore(master());
        }
        // Whichever call fails, backup 1 holds the master as it was before the run.
        EXPECT_EQ(readFile(backup(1)), original);
    }

    // Counts the calls of a clean run, then fails each of them in turn.
    void sweep(const std::vector<std::string> &arguments)
    {
        original = readFile(master());
        fs::path log = station.root / "calls.txt";
        restoreMaster();
        // The clean run must succeed, so that every numbered call really happens once it is
        // failed.
        RunResult clean = station.run(arguments, {{"IVICONFIG_CALL_LOG", log.string()}});
        ASSERT_EQ(clean.exitStatus, 0) << clean.err;
        std::vector<std::string> calls = callLog(log);
        ASSERT_FALSE(calls.empty());
        auto start = std::chrono::steady_clock::now();
        // Failure numbers count from 1. A clean run of N calls gives N runs here.
        for (size_t k = 1; k <= calls.size(); ++k) {
            SCOPED_TRACE("call " + std::to_string(k) + ": " + calls[k - 1]);
            checkRun(arguments, {{"IVICONFIG_FAIL_CALL", std::to_string(k)}});
        }
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("[ sweep    ] %zu calls failed in turn in %.1f s\n", calls.size(),
                    took.count());
        sweepAlreadyExists(arguments, calls);
    }

    // Where the tool tells the already-existing status apart, that status is injected too.
    void sweepAlreadyExists(const std::vector<std::string> &arguments,
                            const std::vector<std::string> &calls) const
    {
        // counts[operation] matches only lines equal to the bare name. An operation with no such
        // line inserts 0 and adds no runs.
        std::map<std::string, int> counts;
        for (const std::string &call : calls)
            ++counts[call];
        for (const char *operation :
             {"IviConfig_CreatePublishedAPI", "IviConfig_SetPublishedAPIPropertyViInt32"}) {
            // "#k" picks the k-th call of that operation, counted from 1, so each occurrence gets
            // a run of its own.
            for (int k = 1; k <= counts[operation]; ++k) {
                std::string spec = std::string(operation) + "#" + std::to_string(k);
                SCOPED_TRACE(spec + " answering that the entry exists");
                checkRun(arguments, {{"IVICONFIG_FAIL_OPERATION", spec},
                                     {"IVICONFIG_FAIL_STATUS", "0xBFFA1205"}});
            }
        }
    }
};

TEST_F(FaultSweepTest, Import)
{
    installMaster(representativeMaster());
    writeStore(station.host(sourcePath), representativeSource());
    sweep({sourcePath});
}

// A removal needs no source file, only the master.
TEST_F(FaultSweepTest, Removal)
{
    installMaster(representativeMaster());
    sweep({"remove", "acme34"});
}

} // namespace
