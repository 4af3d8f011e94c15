// A restore while kestrum imports into the same master: one of the two refuses, and no change
// either reports as done is lost. A diff of a file that changes meanwhile fails. The
// fault-injecting library holds one of the runs at a point of its save until the test lets it go
// on; runs started together without any hook show the same where users meet it.
#include "held_runs.h"
#include "import_transcript.h"
#include "paired_runs.h"
#include "store_tool_test.h"

#include <algorithm>
#include <cstdio>

namespace fs = std::filesystem;

namespace
{

const std::string novaPath = "C:\\drivers\\nova.xml";
const StoreSpec twoModules = {{}, {{.name = "acme34"}, {.name = "zeta9"}}};
const StoreSpec olderMaster = {{}, {{.name = "acme34"}}};
const StoreSpec withNova = {{}, {{.name = "acme34"}, {.name = "zeta9"}, {.name = "nova"}}};

std::string restoreLines(int newBackup)
{
    return "Backup 1: " + backupPathText(1) + ", 1 software module.\n" +
           "Restoring it over the master store " + masterStorePath +
           " makes 1 change (kestrum-store diff -1 shows them).\n" +
           "Backed up the master store first: " + backupPathText(newBackup) + "\n";
}

const std::string restoredLine = "Restored backup 1: the master store holds its content.\n";

std::string refusedRestore()
{
    return "kestrum-store: the master store cannot be replaced: IviConfig_Serialize: '" +
           masterStorePath +
           "' was changed by another program since it was loaded; nothing was restored\n";
}

bool holdsNova(const StoreSpec &store)
{
    return std::any_of(store.modules.begin(), store.modules.end(),
                       [](const ModuleSpec &module) { return module.name == "nova"; });
}

class StoreToolConcurrencyTest : public StoreToolTest
{
  protected:
    void SetUp() override
    {
        writeStore(station.host(novaPath), {{}, {{.name = "nova"}}});
        resetMaster();
    }

    // The master with backup 1, an older state of it, and no other backup.
    void resetMaster() const
    {
        fs::remove_all(station.host(backupFolderPath));
        installMaster(twoModules);
        writeBackup(1, olderMaster, backupTime(1));
    }

    // kestrum runs in a folder of its own, so that its log.txt is apart from kestrum-store's.
    Station kestrumStation() const
    {
        Station other = station;
        other.work = station.root / "kestrum-work";
        fs::create_directories(other.work);
        return other;
    }

    // From a fresh master: a restore held where `hold` says, an import run to its end meanwhile,
    // then the restore let go. False when the restore never got to the hold.
    bool importWhileARestoreIsHeld(const Gate &gate, const FaultSettings &hold, RunResult &imported,
                                   RunResult &restored) const
    {
        resetMaster();
        StartedRun restore = station.startStore({"restore", "1", "--yes"}, hold);
        if (!waitForFile(gate.waiting))
            return false;
        imported = kestrumStation().run({novaPath});
        writeFile(gate.file, "");
        restored = station.finish(restore);
        return true;
    }

    static std::string importLog(int backupNumber, bool done)
    {
        return openingLines(2, backupNumber) + importLines("nova") +
               (done ? successfulEnd() : refusedWriteBack() + "\nFAILED\n");
    }
};

// kestrum loaded the master before the restore replaced it: its save is refused, at any point
// of its save where it was held.
TEST_F(StoreToolConcurrencyTest, AnImportHeldAtItsSaveIsRefusedAfterARestore)
{
    for (const HoldPoint &point : holdPointsOfASave) {
        SCOPED_TRACE(point.what);
        resetMaster();
        Gate gate = makeGate(station, "import");
        StartedRun import = kestrumStation().start({novaPath}, heldAt(point, gate));
        ASSERT_TRUE(waitForFile(gate.waiting)) << "the import never got there";
        expectRun(store({"restore", "1", "--yes"}), 0, restoreLines(3) + restoredLine);
        writeFile(gate.file, "");
        RunResult imported = kestrumStation().finish(import);
        EXPECT_EQ(imported.exitStatus, 255);
        expectLog(imported, importLog(2, false));
        EXPECT_EQ(describe(readStore(master())), describe(olderMaster));
        EXPECT_EQ(describe(readStore(backup(3))), describe(twoModules));
    }
}

// kestrum's save has just renamed its new master into place and still holds the file it wrote:
// other programs can read the master meanwhile (on Windows the file is shared for reading).
TEST_F(StoreToolConcurrencyTest, AMasterJustRenamedIntoPlaceCanBeReadBeforeItsSaveEnds)
{
    Gate gate = makeGate(station, "import-renamed");
    StartedRun import = kestrumStation().start(
        {novaPath}, {{"IVICONFIG_HOLD_AT", "renamed"}, {"IVICONFIG_HOLD_GATE", gate.setting}});
    ASSERT_TRUE(waitForFile(gate.waiting)) << "the import never renamed its save into place";
    RunResult shown = store({"show", "nova"});
    writeFile(gate.file, "");
    RunResult imported = kestrumStation().finish(import);
    expectRun(shown, 0, shownBareModule("nova", ""));
    EXPECT_EQ(imported.exitStatus, 0);
    expectLog(imported, importLog(2, true));
}

// kestrum holds the save lock, past its last look at the master: the restore waits for it, and
// then finds the master changed; kestrum's change stays.
TEST_F(StoreToolConcurrencyTest, AnImportHoldingTheSaveLockWinsOverARestore)
{
    Gate gate = makeGate(station, "import-locked");
    Gate restoreWaits = makeGate(station, "restore-waits");
    StartedRun import = kestrumStation().start(
        {novaPath}, {{"IVICONFIG_HOLD_AT", "locked"}, {"IVICONFIG_HOLD_GATE", gate.setting}});
    ASSERT_TRUE(waitForFile(gate.waiting)) << "the import never took the lock";
    StartedRun restore = station.startStore({"restore", "1", "--yes"},
                                            {{"IVICONFIG_LOCK_WAITING", restoreWaits.setting}});
    EXPECT_TRUE(waitForFile(restoreWaits.file)) << "the restore never waited for the lock";
    writeFile(gate.file, "");
    RunResult imported = kestrumStation().finish(import);
    RunResult restored = station.finish(restore);
    EXPECT_EQ(imported.exitStatus, 0);
    expectLog(imported, importLog(2, true));
    expectRun(restored, 1, restoreLines(3), refusedRestore());
    EXPECT_EQ(describe(readStore(master())), describe(withNova));
    EXPECT_EQ(describe(readStore(backup(3))), describe(twoModules));
}

// The restore is held at its first save (before it, or inside it before the rename) while an
// import runs to its end: the restore is refused; the import's change stays.
TEST_F(StoreToolConcurrencyTest, ARestoreHeldAtItsSaveIsRefusedAfterAnImport)
{
    for (const HoldPoint &point : holdPointsOfASave) {
        SCOPED_TRACE(point.what);
        Gate gate = makeGate(station, "restore");
        RunResult imported;
        RunResult restored;
        ASSERT_TRUE(importWhileARestoreIsHeld(gate, heldAt(point, gate), imported, restored));
        EXPECT_EQ(imported.exitStatus, 0);
        expectLog(imported, importLog(3, true));
        expectRun(restored, 1, restoreLines(2), refusedRestore());
        EXPECT_EQ(describe(readStore(master())), describe(withNova));
    }
}

// The restore is held inside its own save of the backup over the master, after its last look at
// the master, while an import runs to its end: the library refuses to replace the import's save
// made meanwhile, and the import's change stays.
TEST_F(StoreToolConcurrencyTest, ARestoreHeldInsideItsOwnSaveIsRefusedAfterAnImport)
{
    for (const char *step : {"written#2", "flushed#2"}) {
        SCOPED_TRACE(step);
        Gate gate = makeGate(station, "restore-own-save");
        RunResult imported;
        RunResult restored;
        ASSERT_TRUE(importWhileARestoreIsHeld(
            gate, {{"IVICONFIG_HOLD_AT", step}, {"IVICONFIG_HOLD_GATE", gate.setting}}, imported,
            restored));
        EXPECT_EQ(imported.exitStatus, 0);
        expectLog(imported, importLog(3, true));
        expectRun(restored, 1, restoreLines(2),
                  "kestrum-store: backup 1 could not be written over the master store: "
                  "IviConfig_Serialize: '" +
                      masterStorePath +
                      "' was changed by another program while it was being saved; nothing was "
                      "restored: the master store keeps that program's change, and " +
                      backupPathText(2) + " holds it as it was before\n");
        EXPECT_EQ(describe(readStore(master())), describe(withNova));
        EXPECT_EQ(describe(readStore(backup(2))), describe(twoModules));
    }
}

// A lost master brought back while another program moves a new master into place, at any point
// of the restore's save up to its rename (before the library first looks at its target too):
// the restore refuses, that master stays byte for byte, and no side file is left beside it.
TEST_F(StoreToolConcurrencyTest, ALostMasterMadeMeanwhileByAnotherProgramIsKept)
{
    const StoreSpec madeMeanwhile = {{}, {{.name = "made-meanwhile"}}};
    const fs::path staged = station.host("C:\\IVI\\staged.xml");
    const HoldPoint points[] = {
        holdPointsOfASave[0],
        holdPointsOfASave[1],
        holdPointsOfASave[2],
        {"holding the save lock, before its last look", "locked"},
        {"after its last look, before the rename", "confirmed"},
    };
    for (const HoldPoint &point : points) {
        SCOPED_TRACE(point.what);
        resetMaster();
        fs::remove(master());
        Gate gate = makeGate(station, "lost-master");
        StartedRun restore = station.startStore({"restore", "1", "--yes"}, heldAt(point, gate));
        ASSERT_TRUE(waitForFile(gate.waiting)) << "the restore never got there";
        writeStore(staged, madeMeanwhile);
        std::string bytesMadeMeanwhile = readFile(staged);
        fs::rename(staged, master());
        writeFile(gate.file, "");
        expectRun(station.finish(restore), 1,
                  "Backup 1: " + backupPathText(1) + ", 1 software module.\nThe master store " +
                      masterStorePath +
                      " does not exist: the restore makes it anew with the backup's content.\n"
                      "Nothing to back up first: the master store does not exist.\n",
                  "kestrum-store: backup 1 could not be written over the master store: "
                  "IviConfig_Serialize: '" +
                      masterStorePath +
                      "' was made by another program while it was being saved; nothing was "
                      "restored: another program made the master store meanwhile, and it keeps "
                      "that program's content\n");
        EXPECT_EQ(readFile(master()), bytesMadeMeanwhile);
        EXPECT_EQ(sideFilesOfTheMaster(), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(backup(2)));
    }
}

// The restore holds the save lock of its first save: an import that loaded the master before
// waits for the lock, and then finds the master changed.
TEST_F(StoreToolConcurrencyTest, ARestoreHoldingTheSaveLockMakesAnImportWaitThenFail)
{
    Gate gate = makeGate(station, "restore-locked");
    Gate importWaits = makeGate(station, "import-waits");
    StartedRun restore =
        station.startStore({"restore", "1", "--yes"}, {{"IVICONFIG_HOLD_AT", "locked"},
                                                       {"IVICONFIG_HOLD_GATE", gate.setting}});
    ASSERT_TRUE(waitForFile(gate.waiting)) << "the restore never took the lock";
    StartedRun import =
        kestrumStation().start({novaPath}, {{"IVICONFIG_LOCK_WAITING", importWaits.setting}});
    EXPECT_TRUE(waitForFile(importWaits.file)) << "the import never waited for the lock";
    writeFile(gate.file, "");
    RunResult restored = station.finish(restore);
    RunResult imported = kestrumStation().finish(import);
    expectRun(restored, 0, restoreLines(2) + restoredLine);
    EXPECT_EQ(imported.exitStatus, 255);
    expectLog(imported, importLog(3, false));
    EXPECT_EQ(describe(readStore(master())), describe(olderMaster));
}

// The backup the restore says it made, or "" when it made none.
std::string restoreBackupPath(const RunResult &restored)
{
    const std::string made = "Backed up the master store first: ";
    size_t at = restored.out.find(made);
    if (at == std::string::npos)
        return "";
    size_t end = restored.out.find('\n', at);
    return restored.out.substr(at + made.size(), end - at - made.size());
}

// Started together without any hook, each run ends done or refuses with one of its known
// transcripts. A change the import reports done is kept (in the master, or in the backup the
// restore made of what it replaced), except in the one window the library leaves open: an
// import that loads the master after the restore's renewal of it and saves before the restore's
// own save renames its new file. There both report done and the import's change is
// overwritten; the figures say how often that happened (README, "Restoring a backup").
TEST_F(StoreToolConcurrencyTest, RunsStartedTogether)
{
    const int pairs = 20;
    int restoresDone = 0;
    int importsDone = 0;
    int overwritten = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        SCOPED_TRACE("pair " + std::to_string(pair + 1));
        resetMaster();
        StartedRun restore = station.startStore({"restore", "1", "--yes"});
        StartedRun import = kestrumStation().start({novaPath});
        RunResult restored = station.finish(restore);
        RunResult imported = kestrumStation().finish(import);
        bool restoreDone = restored.exitStatus == 0;
        bool importDone = imported.exitStatus == 0;
        restoresDone += restoreDone;
        importsDone += importDone;
        EXPECT_TRUE(restoreDone || restored.exitStatus == 1) << restored.err;
        EXPECT_TRUE(importDone || imported.exitStatus == 255) << imported.err;
        StoreSpec after = readStore(master());
        std::string replaced = restoreBackupPath(restored);
        bool importKept = holdsNova(after) || (restoreDone && !replaced.empty() &&
                                               holdsNova(readStore(station.host(replaced))));
        if (importDone && !importKept) {
            ++overwritten;
            EXPECT_TRUE(restoreDone) << "a change lost without the restore's save:\n"
                                     << restored.err;
        }
        if (restoreDone)
            EXPECT_TRUE(describe(after) == describe(olderMaster) ||
                        describe(after) == describe({{}, {{.name = "acme34"}, {.name = "nova"}}}))
                << describe(after);
        else
            EXPECT_EQ(restored.out.find(restoredLine), std::string::npos);
    }
    std::printf("[ together ] restore and import, %d pairs: %d restores done, %d imports done, "
                "%d imports overwritten by the restore's own save\n",
                pairs, restoresDone, importsDone, overwritten);
}

// A store file that another program rewrites while diff compares it: diff is held right after
// the library loaded file A, and file B, which diff has read for what the library does not show,
// changes before the library loads it. diff fails rather than mix two states of B.
TEST_F(StoreToolConcurrencyTest, AStoreFileRewrittenWhileDiffComparesItFailsTheDiff)
{
    writeStore(station.work / "a.xml", twoModules);
    writeStore(station.work / "b.xml", olderMaster);
    Gate gate = makeGate(station, "diff-loaded");
    StartedRun diff =
        station.startStore({"diff", "a.xml", "b.xml"}, {{"IVICONFIG_HOLD_AT", "loaded#1"},
                                                        {"IVICONFIG_HOLD_GATE", gate.setting}});
    ASSERT_TRUE(waitForFile(gate.waiting)) << "diff never loaded a.xml";
    writeStore(station.work / "b.xml", withNova);
    writeFile(gate.file, "");
    expectRun(station.finish(diff), 1, "",
              "kestrum-store: a store file (b.xml) cannot be read: it changed while "
              "kestrum-store compared it; compare again\n");
}

} // namespace
