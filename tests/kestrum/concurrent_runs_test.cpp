// Two runs at once against one master store. No change that a run reports DONE is ever lost:
// the run that writes back over a master the other changed since it loaded it fails and says
// why, and a run that finds the other one saving waits for it, a bounded time.
//
// The fault-injecting library holds a run at a chosen point of its run (before its save, or
// after a step inside it) until the test lets it go on, so that the other run meets it there
// every time. Runs started together without any hook show the same where users meet it.
#include "held_runs.h"
#include "import_transcript.h"
#include "paired_runs.h"
#include "tool_test.h"

#include <set>

namespace fs = std::filesystem;

namespace
{

const std::string novaPath = "C:\\drivers\\nova.xml";
const std::string voltaPath = "C:\\drivers\\volta.xml";

const StoreSpec twoModules = {{}, {{.name = "acme34"}, {.name = "zeta9"}}};

class ConcurrentRunsTest : public ToolTest
{
  protected:
    // The second run works in a folder of its own, so that each run's log.txt is its own.
    Station otherStation() const
    {
        Station other = station;
        other.work = station.root / "other-work";
        fs::create_directories(other.work);
        return other;
    }

    void SetUp() override
    {
        installMaster(twoModules);
        writeStore(station.host(novaPath), {{}, {{.name = "nova"}}});
        writeStore(station.host(voltaPath), {{}, {{.name = "volta"}}});
    }

    // The master as it was, without backups.
    void restoreMaster() const
    {
        installMaster(twoModules);
        fs::remove_all(station.host(backupFolderPath));
    }

    Gate makeGate(const std::string &name) const
    {
        return ::makeGate(station, name);
    }

    // Runs `held` up to the hold point, runs `other` to its end, then lets `held` go on.
    // Answers the held run's result; `otherResult` receives the master the other left.
    RunResult interleave(const std::vector<std::string> &held, const HoldPoint &point,
                         const std::vector<std::string> &other, std::string &otherResult) const
    {
        Gate gate = makeGate("held");
        StartedRun first = station.start(held, heldAt(point, gate));
        bool atGate = waitForFile(gate.waiting);
        EXPECT_TRUE(atGate) << "the held run never got there";
        if (atGate) {
            RunResult second = otherStation().run(other);
            EXPECT_EQ(second.exitStatus, 0) << second.err;
            EXPECT_TRUE(second.err.ends_with("\nDONE\n"));
        }
        otherResult = readFile(master());
        writeFile(gate.file, "");
        return station.finish(first);
    }
};

TEST_F(ConcurrentRunsTest, TheRunThatWritesBackLastFailsAndTheOtherChangeStays)
{
    struct Case {
        const char *what;
        std::vector<std::string> held;
        std::vector<std::string> other;
        std::string heldLog;
        StoreSpec expected;
    };
    const Case cases[] = {
        {"an import held while another import ends",
         {novaPath},
         {voltaPath},
         openingLines(2) + importLines("nova") + refusedWriteBack() + "\nFAILED\n",
         {{}, {{.name = "acme34"}, {.name = "zeta9"}, {.name = "volta"}}}},
        {"an import held while a removal ends",
         {novaPath},
         {"remove", "zeta9"},
         openingLines(2) + importLines("nova") + refusedWriteBack() + "\nFAILED\n",
         {{}, {{.name = "acme34"}}}},
        {"a removal held while an import ends",
         {"remove", "zeta9"},
         {novaPath},
         openingLines(2) + removalLines("zeta9") + refusedWriteBack() + removedLine("zeta9") +
             "\nFAILED\n",
         {{}, {{.name = "acme34"}, {.name = "zeta9"}, {.name = "nova"}}}},
    };
    for (const HoldPoint &point : holdPointsOfASave) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", held " + point.what);
            restoreMaster();
            std::string otherResult;
            RunResult held = interleave(c.held, point, c.other, otherResult);
            EXPECT_EQ(held.exitStatus, 255);
            EXPECT_EQ(held.out, bannerText() + pausePrompt());
            expectLog(held, c.heldLog);
            EXPECT_EQ(readFile(master()), otherResult);
            EXPECT_EQ(describe(readStore(master())), describe(c.expected));
        }
    }
}

// One run holds the save lock, between its last look at the master and its rename; the other
// run, started then, waits for the lock and then finds the master changed.
TEST_F(ConcurrentRunsTest, ARunWaitsWhileTheOtherSavesThenFindsItsChange)
{
    Gate gate = makeGate("locked");
    Gate waitingForLock = makeGate("other-waits");
    StartedRun first = station.start(
        {novaPath}, {{"IVICONFIG_HOLD_AT", "locked"}, {"IVICONFIG_HOLD_GATE", gate.setting}});
    ASSERT_TRUE(waitForFile(gate.waiting)) << "the first run never took the lock";
    Station other = otherStation();
    StartedRun second =
        other.start({voltaPath}, {{"IVICONFIG_LOCK_WAITING", waitingForLock.setting}});
    EXPECT_TRUE(waitForFile(waitingForLock.file)) << "the second run never waited for the lock";
    EXPECT_EQ(describe(readStore(master())), describe(twoModules));
    writeFile(gate.file, "");
    RunResult saved = station.finish(first);
    RunResult waited = other.finish(second);

    EXPECT_EQ(saved.exitStatus, 0);
    expectLog(saved, openingLines(2) + importLines("nova") + successfulEnd());
    EXPECT_EQ(waited.exitStatus, 255);
    EXPECT_EQ(waited.out, bannerText() + pausePrompt());
    expectLog(waited,
              openingLines(2, 2) + importLines("volta") + refusedWriteBack() + "\nFAILED\n");
    EXPECT_EQ(describe(readStore(master())),
              describe({{}, {{.name = "acme34"}, {.name = "zeta9"}, {.name = "nova"}}}));
}

TEST_F(ConcurrentRunsTest, ARunThatCannotGetTheLockInTimeFailsAndSaysSo)
{
    std::string masterBefore = readFile(master());
    Gate gate = makeGate("locked");
    StartedRun first = station.start(
        {novaPath}, {{"IVICONFIG_HOLD_AT", "locked"}, {"IVICONFIG_HOLD_GATE", gate.setting}});
    ASSERT_TRUE(waitForFile(gate.waiting)) << "the first run never took the lock";
    RunResult gaveUp = otherStation().run({voltaPath}, {{"IVICONFIG_LOCK_WAIT_MS", "300"}});
    std::string masterMeanwhile = readFile(master());
    writeFile(gate.file, "");
    RunResult saved = station.finish(first);

    EXPECT_EQ(gaveUp.exitStatus, 255);
    expectLog(gaveUp, openingLines(2, 2) + importLines("volta") +
                          "*** Error at: IviConfig_Serialize(hCfg, cfgStorePath)\n"
                          "*** IviConfig_Serialize: '" +
                          masterStorePath +
                          "' is locked by another program: gave up after 1 s of waiting\n"
                          "\nFAILED\n");
    EXPECT_EQ(masterMeanwhile, masterBefore);
    EXPECT_EQ(saved.exitStatus, 0);
    expectLog(saved, openingLines(2) + importLines("nova") + successfulEnd());
    EXPECT_EQ(describe(readStore(master())),
              describe({{}, {{.name = "acme34"}, {.name = "zeta9"}, {.name = "nova"}}}));
}

class RunsStartedTogetherTest : public ConcurrentRunsTest
{
  protected:
    // Starts both runs at once, without any hook, and waits for both. Each ends DONE, or fails
    // because the other changed the master; a change reported DONE is in the master.
    void runPair(const PairedRun &first, const PairedRun &second, PairFigures &figures) const
    {
        restoreMaster();
        Station other = otherStation();
        StartedRun started[] = {station.start(first.arguments), other.start(second.arguments)};
        RunResult results[] = {station.finish(started[0]), other.finish(started[1])};
        tallyPair(first, results[0], second, results[1], readStore(master()), figures);
    }
};

TEST_F(RunsStartedTogetherTest, NeverLoseAChange)
{
    const int pairsOfEach = 25;
    PairedRun novaImport = {{novaPath}, "nova", false, {2, 3}};
    PairedRun voltaImport = {{voltaPath}, "volta", false, {2, 3}};
    PairedRun novaBesideRemoval = {{novaPath}, "nova", false, {2, 1}};
    PairedRun zetaRemoval = {{"remove", "zeta9"}, "zeta9", true, {2, 3}};
    PairFigures imports;
    PairFigures importAndRemoval;
    for (int pair = 0; pair < pairsOfEach; ++pair) {
        SCOPED_TRACE("pair " + std::to_string(pair + 1));
        runPair(novaImport, voltaImport, imports);
        // The removal starts first and second by turns.
        if (pair % 2 == 0)
            runPair(novaBesideRemoval, zetaRemoval, importAndRemoval);
        else
            runPair(zetaRemoval, novaBesideRemoval, importAndRemoval);
    }
    printPairFigures("two imports", imports);
    printPairFigures("an import and a removal", importAndRemoval);
    EXPECT_EQ(imports.lost, 0);
    EXPECT_EQ(importAndRemoval.lost, 0);
}

// The number of the backup a run's log says it created, or 0.
int backupNumberCreated(const std::string &log)
{
    const std::string created =
        "Configuration Store backup created: '" + backupFolderPath + "\\IviConfigurationStore-";
    std::size_t at = log.find(created);
    if (at == std::string::npos)
        return 0;
    return std::atoi(log.c_str() + at + created.size());
}

// Runs started together that each look for the first free backup number may pick the same one;
// the copy of all but one then finds the name taken, and moves on to the next free number.
TEST_F(RunsStartedTogetherTest, EachLeavesABackupOfItsOwn)
{
    const int rounds = 15;
    const int runsPerRound = 3;
    std::string masterText = readFile(master());
    std::set<int> numbersTaken;
    int runsWithoutBackup = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<Station> stations;
        std::vector<StartedRun> started;
        for (int run = 0; run < runsPerRound; ++run) {
            Station own = station;
            own.work = station.root / ("work-" + std::to_string(run));
            fs::create_directories(own.work);
            stations.push_back(own);
        }
        for (const Station &own : stations)
            started.push_back(own.start({"remove", "absent"}));
        for (int run = 0; run < runsPerRound; ++run) {
            SCOPED_TRACE("round " + std::to_string(round + 1) + ", run " + std::to_string(run + 1));
            RunResult result = stations[run].finish(started[run]);
            int number = backupNumberCreated(result.err);
            if (number == 0) {
                ++runsWithoutBackup;
                ADD_FAILURE() << "no backup of its own:\n" << result.err;
                continue;
            }
            EXPECT_TRUE(numbersTaken.insert(number).second) << "backup " << number << " twice";
            EXPECT_EQ(result.exitStatus, 0);
            expectLog(result, openingLines(2, number) +
                                  "\nRemoving Software Module absent...\n"
                                  "Warning! Software Module absent not found.\n"
                                  "\nDONE\n");
        }
    }
    std::printf("%d runs started together by %d: %d without a backup of their own\n",
                rounds * runsPerRound, runsPerRound, runsWithoutBackup);
    EXPECT_EQ(runsWithoutBackup, 0);
    for (int number = 1; number <= rounds * runsPerRound; ++number) {
        SCOPED_TRACE("backup " + std::to_string(number));
        EXPECT_EQ(readFile(backup(number)), masterText);
    }
    EXPECT_FALSE(fs::exists(backup(rounds * runsPerRound + 1)));
}

} // namespace
