// A run that ends abruptly while it writes back the master store, killed at any moment or
// ended by a crash at each step of the library's save: the master file is always the old store
// or the new one, whole, and what the run left behind never troubles the next run.
#include "import_transcript.h"
#include "large_master.h"
#include "tool_test.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace
{

const std::string sourcePath = "C:\\drivers\\source.xml";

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
        imported.components.push_back(
            stringComponent("component" + std::to_string(i), "value " + std::to_string(i)));
    return {{}, {imported}};
}

// The temporary files of saves beside the master.
int temporaryFilesBeside(const fs::path &master)
{
    std::string prefix = "." + master.filename().string() + ".";
    int count = 0;
    for (const std::string &name : namesBeside(master))
        count += name.starts_with(prefix) && name.ends_with(".tmp");
    return count;
}

// Whether the run left a temporary file of its save beside the master.
bool leftTemporaryFile(const fs::path &master, int processId)
{
    std::string prefix = "." + master.filename().string() + "." + std::to_string(processId) + ".";
    for (const std::string &name : namesBeside(master))
        if (name.starts_with(prefix))
            return true;
    return false;
}

// How far a run got when it was killed, from what it logged and left.
const char *phaseOf(const std::string &log, bool tempLeft, bool masterIsNew)
{
    if (log.find("IviConfig_Serialize(hCfg, cfgStorePath): ok") != std::string::npos)
        return "after the write-back";
    if (masterIsNew)
        return "replacing the master";
    if (tempLeft)
        return "writing the temporary file";
    if (log.find("Number of Software Modules") != std::string::npos)
        return "importing";
    return "starting or loading";
}

using Seconds = std::chrono::duration<double>;

// When a clean run, watched from outside, had loaded the master, had begun its save (its
// temporary file appeared) and had replaced the master.
struct Timeline {
    Seconds loaded{0};
    Seconds saving{0};
    Seconds replaced{0};
};

class WriteBackCrashTest : public ToolTest
{
  protected:
    std::string oldMaster;
    std::string newMaster;

    // A clean import gives the new store; the master is the old one again afterwards.
    void importCleanly()
    {
        oldMaster = readFile(master());
        RunResult clean = station.run({sourcePath});
        EXPECT_EQ(clean.exitStatus, 0) << clean.err;
        newMaster = readFile(master());
        EXPECT_NE(newMaster, oldMaster);
        readStore(master());
        restoreOldMaster();
    }

    // Runs the import once more, watching when it reaches each step.
    Timeline watchCleanRun() const
    {
        Timeline timeline;
        auto start = std::chrono::steady_clock::now();
        StartedRun run = station.start({sourcePath});
        Seconds *next = &timeline.loaded;
        while (next != nullptr && Seconds(std::chrono::steady_clock::now() - start).count() < 60) {
            Seconds now = std::chrono::steady_clock::now() - start;
            if (next == &timeline.loaded &&
                readFile(run.err).find("Number of Software Modules") != std::string::npos)
                *std::exchange(next, &timeline.saving) = now;
            else if (next == &timeline.saving && leftTemporaryFile(master(), run.processId))
                *std::exchange(next, &timeline.replaced) = now;
            else if (next == &timeline.replaced && fs::file_size(master()) == newMaster.size())
                *std::exchange(next, nullptr) = now;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        RunResult result = station.finish(run);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(next, nullptr) << "the watched run was not seen to reach every step";
        restoreOldMaster();
        return timeline;
    }

    // Every run starts alike: the old master on disk, no backup, nothing left to flush.
    void restoreOldMaster() const
    {
        writeFile(master(), oldMaster);
        fs::remove_all(station.host(backupFolderPath));
        ::sync();
    }

    // The master is one of the two stores, whole; answers whether it is the new one.
    bool expectOldOrNew() const
    {
        std::string now = readFile(master());
        EXPECT_TRUE(now == oldMaster || now == newMaster)
            << "the master holds " << now.size() << " bytes, neither store";
        return now == newMaster;
    }

    // After whatever the crashes left, a normal run succeeds and clears it away.
    void expectANormalRunSucceeds() const
    {
        RunResult next = station.run({sourcePath});
        EXPECT_EQ(next.exitStatus, 0) << next.err;
        EXPECT_TRUE(next.err.ends_with("\nDONE\n"));
        EXPECT_EQ(readFile(master()), newMaster);
        EXPECT_EQ(namesBeside(master()), masterAndBackups);
    }
};

// Ten delays spread over each stretch of the watched run: the start and the load, the import,
// and the save with a little more, so that the last kills come after the run.
std::vector<Seconds> killDelays(const Timeline &timeline)
{
    std::vector<Seconds> delays;
    const Seconds marks[] = {Seconds(0), timeline.loaded, timeline.saving, timeline.replaced * 1.2};
    for (int stretch = 0; stretch < 3; ++stretch)
        for (int k = 0; k < 10; ++k)
            delays.push_back(marks[stretch] + (marks[stretch + 1] - marks[stretch]) * k / 9);
    return delays;
}

TEST_F(WriteBackCrashTest, AKillAtAnyMomentLeavesTheOldOrTheNewMasterWhole)
{
    if (stationTarget() != StationTarget::posix)
        GTEST_SKIP() << "the test starts runs in the background and kills them";
    writeFile(master(), largeMasterText());
    station.setMasterStoreValue(masterStorePath);
    writeStore(station.host(sourcePath), largeSource());
    importCleanly();
    Timeline timeline = watchCleanRun();

    std::map<std::string, int> phases;
    int leftNew = 0;
    std::vector<Seconds> delays = killDelays(timeline);
    for (size_t k = 0; k < delays.size(); ++k) {
        SCOPED_TRACE("kill " + std::to_string(k + 1) + " after " +
                     std::to_string(delays[k].count()) + " s");
        restoreOldMaster();
        StartedRun run = station.start({sourcePath});
        std::this_thread::sleep_for(delays[k]);
        station.kill(run);
        bool masterIsNew = expectOldOrNew();
        ++phases[phaseOf(readFile(run.err), leftTemporaryFile(master(), run.processId),
                         masterIsNew)];
        leftNew += masterIsNew;
    }
    std::printf("[ kills    ] loaded after %.3f s, saving after %.3f s, replaced after %.3f s; "
                "%zu kills: ",
                timeline.loaded.count(), timeline.saving.count(), timeline.replaced.count(),
                delays.size());
    for (const auto &[phase, count] : phases)
        std::printf("%d %s, ", count, phase.c_str());
    std::printf("the master was new after %d\n", leftNew);
    // The first kill comes before the run could load anything, the last after it ended.
    EXPECT_GT(leftNew, 0);
    EXPECT_LT(leftNew, static_cast<int>(delays.size()));
    expectANormalRunSucceeds();
}

// The fault-injecting library ends the run after each step of its save, as a crash would.
TEST_F(WriteBackCrashTest, ACrashAtEachStepOfTheSaveLeavesTheOldOrTheNewMasterWhole)
{
    installMaster({{}, {{.name = "zeta9"}}});
    writeStore(station.host(sourcePath), {{}, {{.name = "m"}}});
    importCleanly();
    struct Step {
        const char *name;
        bool replaced;
    };
    // At "locked" and "renamed" the run dies holding the save lock, which must not stop the next.
    for (const Step &step : {Step{"written", false}, Step{"flushed", false}, Step{"locked", false},
                             Step{"renamed", true}}) {
        SCOPED_TRACE(step.name);
        restoreOldMaster();
        RunResult crashed = station.run({sourcePath}, {{"IVICONFIG_ABORT_AT", step.name}});
        EXPECT_EQ(crashed.exitStatus, 3);
        EXPECT_EQ(crashed.err, openingLines(1) + sourceOpening() + publishedAPIsHeading() +
                                   moduleSection({.name = "m"}) + componentsSection({}) +
                                   referencesHeading());
        EXPECT_EQ(expectOldOrNew(), step.replaced);
        // A crash before the rename leaves its temporary file; the next save removes it. Nothing
        // else is left beside the master: no lock.
        int temporaryFiles = step.replaced ? 0 : 1;
        EXPECT_EQ(temporaryFilesBeside(master()), temporaryFiles);
        EXPECT_EQ(namesBeside(master()).size(), masterAndBackups.size() + temporaryFiles);
    }
    expectANormalRunSucceeds();
}

} // namespace
