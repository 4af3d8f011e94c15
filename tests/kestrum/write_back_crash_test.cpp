// A run that ends abruptly, ended by a crash at any point of its own progress or killed from
// outside at any moment: the master file is always the old store or the new one, whole, and
// what the run left behind never troubles the next run.
//
// The crash points are placed by the run's progress (the fault-injecting library ends the
// process as a given call begins, once its temporary file holds a given number of bytes, or
// after a given step of the save), so that every stretch of the run is covered however fast or
// busy the machine is.
#include "import_transcript.h"
#include "large_master.h"
#include "tool_test.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

const std::string sourcePath = "C:\\drivers\\source.xml";

// The status of a run ended by the fault-injecting library, as abort() gives on Windows.
constexpr int crashExitStatus = 3;

// Names in the master's folder, sorted.
std::vector<std::string> namesBeside(const fs::path &file)
{
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(file.parent_path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> masterAndBackups = {"IviConfigurationStore.xml", "ternix"};

// A source whose import takes a while too: a module of 500 components.
StoreSpec largeSource()
{
    ModuleSpec imported = {.name = "imported", .description = "the new driver"};
    for (int i = 0; i < 500; ++i)
        imported.components.push_back(stringComponent(numbered("component", i), "value"));
    return {{}, {imported}};
}

// The temporary files of saves beside the master.
int temporaryFilesBeside(const fs::path &master)
{
    std::string prefix = ".";
    prefix.append(master.filename().string()).append(".");
    int count = 0;
    for (const std::string &name : namesBeside(master))
        count += name.starts_with(prefix) && name.ends_with(".tmp");
    return count;
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// A point of a run's progress at which the fault-injecting library ends it.
struct CrashPoint {
    std::string abortAt; // the value of IVICONFIG_ABORT_AT
    std::string what;    // the point as a failure message names it
    bool leavesNewMaster;
};

// Ten calls spread over the whole run, and the write-back call with the one after it.
void addCallPoints(std::vector<CrashPoint> &points, const std::vector<std::string> &calls)
{
    auto serialize = std::find(calls.begin(), calls.end(), "IviConfig_Serialize");
    ASSERT_NE(serialize, calls.end()) << "the clean run made no IviConfig_Serialize call";
    auto serializeNumber = static_cast<size_t>(serialize - calls.begin()) + 1;
    std::vector<size_t> numbers = {serializeNumber, serializeNumber + 1};
    for (size_t k = 0; k < 10; ++k)
        numbers.push_back(1 + (calls.size() - 1) * k / 9);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (size_t number : numbers) {
        std::ostringstream what;
        what << "as call " << number << " of " << calls.size() << " (" << calls[number - 1]
             << ") begins";
        points.push_back({numbered("call:", number), what.str(), number > serializeNumber});
    }
}

// Ten points in the new master's temporary file, from empty to nearly whole.
void addTemporaryFilePoints(std::vector<CrashPoint> &points, size_t newSize)
{
    for (size_t k = 0; k < 10; ++k) {
        size_t bytes = newSize * k / 10;
        std::ostringstream what;
        what << "with " << bytes << " of " << newSize << " bytes in the temporary file";
        points.push_back({numbered("byte:", bytes), what.str(), false});
    }
}

void addSaveStepPoints(std::vector<CrashPoint> &points)
{
    points.push_back({"written", "after the temporary file was written", false});
    points.push_back({"flushed", "after the temporary file was flushed", false});
    points.push_back({"locked", "after the save lock was taken", false});
    points.push_back({"renamed", "after the temporary file replaced the master", true});
}

class WriteBackCrashTest : public ToolTest
{
  protected:
    std::string oldMaster;
    std::string newMaster;
    std::vector<std::string> cleanRunCalls;

    void setUpLargeImport(int masterModules)
    {
        writeFile(master(), largeMasterText(masterModules));
        station.setMasterStoreValue(masterStorePath);
        writeStore(station.host(sourcePath), largeSource());
        importCleanly();
    }

    // A clean import gives the new store and the calls it makes; the master is the old one
    // again afterwards.
    void importCleanly()
    {
        oldMaster = readFile(master());
        fs::path callLog = station.root / "calls.txt";
        RunResult clean = station.run({sourcePath}, {{"IVICONFIG_CALL_LOG", callLog.string()}});
        EXPECT_EQ(clean.exitStatus, 0) << clean.err;
        newMaster = readFile(master());
        EXPECT_NE(newMaster, oldMaster);
        readStore(master());
        cleanRunCalls = linesOf(readFile(callLog));
        restoreOldMaster();
    }

    // Every run starts alike: the old master on disk, no backup, nothing left to flush.
    void restoreOldMaster() const
    {
        writeFile(master(), oldMaster);
        fs::remove_all(station.host(backupFolderPath));
        ::sync();
    }

    // The master is one of the two stores, whole; answers whether it is the new one.
    bool expectOldOrNewMaster() const
    {
        std::string now = readFile(master());
        EXPECT_TRUE(now == oldMaster || now == newMaster)
            << "the master must be the old or the new store, whole; it holds " << now.size()
            << " bytes (old " << oldMaster.size() << ", new " << newMaster.size() << ")";
        return now == newMaster;
    }

    // After whatever an abrupt end left, a normal run succeeds and clears it away.
    void expectANormalRunSucceeds() const
    {
        RunResult next = station.run({sourcePath});
        EXPECT_EQ(next.exitStatus, 0) << "the next run did not succeed:\n" << next.err;
        EXPECT_TRUE(next.err.ends_with("\nDONE\n")) << "the next run did not end with DONE";
        EXPECT_EQ(readFile(master()), newMaster) << "the next run did not write the new store";
        EXPECT_EQ(namesBeside(master()), masterAndBackups)
            << "the next run left more than the master and its backup folder beside the master";
    }
};

TEST_F(WriteBackCrashTest, ACrashAtAnyPointOfTheRunLeavesTheOldOrTheNewMasterWhole)
{
    // About 1 MB: the save writes its temporary file in several pieces.
    setUpLargeImport(400);
    std::vector<CrashPoint> points;
    addCallPoints(points, cleanRunCalls);
    addTemporaryFilePoints(points, newMaster.size());
    addSaveStepPoints(points);
    for (const CrashPoint &point : points) {
        SCOPED_TRACE("crash point: " + point.what + " (IVICONFIG_ABORT_AT=" + point.abortAt + ")");
        restoreOldMaster();
        RunResult crashed = station.run({sourcePath}, {{"IVICONFIG_ABORT_AT", point.abortAt}});
        EXPECT_EQ(crashed.exitStatus, crashExitStatus)
            << "the run was not ended at the crash point:\n"
            << crashed.err;
        EXPECT_EQ(expectOldOrNewMaster(), point.leavesNewMaster)
            << "the master must be the " << (point.leavesNewMaster ? "new" : "old") << " store";
        int temporaryFiles = temporaryFilesBeside(master());
        EXPECT_LE(temporaryFiles, 1)
            << "more than the run's own temporary file is beside the master";
        EXPECT_EQ(namesBeside(master()).size(), masterAndBackups.size() + temporaryFiles)
            << "something besides the run's temporary file (a lock?) is left beside the master";
        expectANormalRunSucceeds();
    }
}

// The fault-injecting library ends the run after each step of its save, as a crash would: the
// log shows the whole import up to the write-back, and nothing after it.
TEST_F(WriteBackCrashTest, ACrashAtEachStepOfTheSaveEndsTheLogBeforeTheWriteBack)
{
    installMaster({{}, {{.name = "zeta9"}}});
    writeStore(station.host(sourcePath), {{}, {{.name = "m"}}});
    importCleanly();
    for (const char *step : {"written", "flushed", "locked", "renamed"}) {
        SCOPED_TRACE(step);
        restoreOldMaster();
        RunResult crashed = station.run({sourcePath}, {{"IVICONFIG_ABORT_AT", step}});
        EXPECT_EQ(crashed.exitStatus, crashExitStatus);
        EXPECT_EQ(crashed.err, openingLines(1) + sourceOpening() + publishedAPIsHeading() +
                                   moduleSection({.name = "m"}) + componentsSection({}) +
                                   referencesHeading());
    }
}

// Real kills from outside, spread over the time a clean run takes, whatever each one meets.
// Where each kill lands depends on the machine; what it leaves must not.
TEST_F(WriteBackCrashTest, AKillAtAnyMomentLeavesTheOldOrTheNewMasterWhole)
{
    if (stationTarget() != StationTarget::posix)
        GTEST_SKIP() << "the test starts runs in the background and kills them";
    // About 10 MB, so that the write-back takes a good part of the run.
    setUpLargeImport(4000);
    using Seconds = std::chrono::duration<double>;
    auto start = std::chrono::steady_clock::now();
    RunResult timed = station.finish(station.start({sourcePath}));
    Seconds cleanRun = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(timed.exitStatus, 0) << timed.err;
    restoreOldMaster();

    constexpr int kills = 20;
    std::map<bool, int> leftNew;
    for (int k = 0; k < kills; ++k) {
        Seconds delay = cleanRun * 1.2 * k / (kills - 1);
        SCOPED_TRACE("kill " + std::to_string(k + 1) + " of " + std::to_string(kills) + ", " +
                     std::to_string(delay.count()) + " s after the start");
        restoreOldMaster();
        StartedRun run = station.start({sourcePath});
        std::this_thread::sleep_for(delay);
        station.kill(run);
        ++leftNew[expectOldOrNewMaster()];
        EXPECT_LE(temporaryFilesBeside(master()), 1)
            << "more than the run's own temporary file is beside the master";
    }
    std::printf("[ kills    ] a clean run took %.3f s; after %d kills the master was old %d "
                "times, new %d times\n",
                cleanRun.count(), kills, leftNew[false], leftNew[true]);
    expectANormalRunSucceeds();
}

} // namespace
