// Two runs at once against one master store: the run that writes back last finds the master
// changed since it loaded it, so it fails and says why, and the other run's change stays.
// The fault-injecting library holds the first run between its load and its save until the
// second run has ended.
#include "import_transcript.h"
#include "tool_test.h"

#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace
{

const std::string novaPath = "C:\\drivers\\nova.xml";
const std::string voltaPath = "C:\\drivers\\volta.xml";

const std::string refusedWriteBack = "*** Error at: IviConfig_Serialize(hCfg, cfgStorePath)\n"
                                     "*** IviConfig_Serialize: '" +
                                     masterStorePath +
                                     "' was changed by another program since it was loaded\n";

std::string importLines(const std::string &moduleName)
{
    return sourceOpening() + publishedAPIsHeading() + moduleSection({.name = moduleName}) +
           componentsSection({}) + referencesHeading();
}

std::string removalLines(const std::string &moduleName)
{
    return "\nRemoving Software Module " + moduleName +
           "...\n"
           "IviConfig_DestroySoftwareModule(hSmCol, smHnd): ok\n";
}

bool waitForFile(const fs::path &file)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(file);
}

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
        if (stationTarget() != StationTarget::posix)
            GTEST_SKIP() << "the test starts a run in the background";
        installMaster({{}, {{.name = "acme34"}, {.name = "zeta9"}}});
        writeStore(station.host(novaPath), {{}, {{.name = "nova"}}});
        writeStore(station.host(voltaPath), {{}, {{.name = "volta"}}});
    }

    // Runs `held` up to the gate before its save, runs `other` to its end, then lets `held` go
    // on. Answers the held run's result; `otherResult` receives the other's master.
    RunResult interleave(const std::vector<std::string> &held,
                         const std::vector<std::string> &other, std::string &otherResult) const
    {
        fs::path gate = station.root / "gate";
        fs::path waiting = gate.string() + ".waiting";
        fs::remove(gate);
        fs::remove(waiting);
        StartedRun first = station.start(held, {{"IVICONFIG_SERIALIZE_GATE", gate.string()}});
        bool atGate = waitForFile(waiting);
        EXPECT_TRUE(atGate) << "the held run never reached its save";
        if (atGate) {
            RunResult second = otherStation().run(other);
            EXPECT_EQ(second.exitStatus, 0) << second.err;
            EXPECT_TRUE(second.err.ends_with("\nDONE\n"));
        }
        otherResult = readFile(master());
        writeFile(gate, "");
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
         openingLines(2) + importLines("nova") + refusedWriteBack + "\nFAILED\n",
         {{}, {{.name = "acme34"}, {.name = "zeta9"}, {.name = "volta"}}}},
        {"an import held while a removal ends",
         {novaPath},
         {"remove", "zeta9"},
         openingLines(2) + importLines("nova") + refusedWriteBack + "\nFAILED\n",
         {{}, {{.name = "acme34"}}}},
        {"a removal held while an import ends",
         {"remove", "zeta9"},
         {novaPath},
         openingLines(2) + removalLines("zeta9") + refusedWriteBack +
             "Software Module zeta9 removed.\n\nFAILED\n",
         {{}, {{.name = "acme34"}, {.name = "zeta9"}, {.name = "nova"}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        installMaster({{}, {{.name = "acme34"}, {.name = "zeta9"}}});
        fs::remove_all(station.host(backupFolderPath));
        std::string otherResult;
        RunResult held = interleave(c.held, c.other, otherResult);
        EXPECT_EQ(held.exitStatus, 255);
        EXPECT_EQ(held.out, bannerText() + pausePrompt());
        expectLog(held, c.heldLog);
        EXPECT_EQ(readFile(master()), otherResult);
        EXPECT_EQ(describe(readStore(master())), describe(c.expected));
    }
}

} // namespace
