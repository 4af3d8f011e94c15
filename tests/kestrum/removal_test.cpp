// Remove mode from end to end: the module goes, the rest of the store stays.
#include "tool_test.h"

#include <iterator>

namespace fs = std::filesystem;

namespace
{

// A published API that the store lists and that acme34 references, so removing acme34 must keep
// the store's own entry.
const PublishedAPISpec dmm = {"IviDmm", "IVI-C", 4, 1};

// Puts acme34 between two other modules, so a removal must keep the neighbours on both sides; 649
// relies on it being at index 1.
StoreSpec masterWithThreeModules()
{
    ModuleSpec acme = {.name = "acme34", .description = "Acme 34 multimeter", .prefix = "acme34"};
    acme.references = {dmm};
    acme.components = {stringComponent("Resource", "GPIB0::22::INSTR"),
                       structure("Channels", {integerComponent("Count", 2)})};
    return {{dmm}, {{.name = "first"}, acme, {.name = "last"}}};
}

// The log lines of a removal that succeeds: destroy first, then serialize back to the master.
std::string removalLines(const std::string &name)
{
    return "\nRemoving Software Module " + name + "...\n" +
           "IviConfig_DestroySoftwareModule(hSmCol, smHnd): ok\n" +
           "IviConfig_Serialize(hCfg, cfgStorePath): ok\n" + "Software Module " + name +
           " removed.\n";
}

class RemovalTest : public ToolTest
{
};

TEST_F(RemovalTest, RemovesTheModuleAndKeepsEverythingElse)
{
    StoreSpec store = masterWithThreeModules();
    installMaster(store);
    std::string before = readFile(master());
    RunResult result = station.run({"remove", "acme34"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, bannerText());
    expectLog(result, openingLines(3) + removalLines("acme34") + "\nDONE\n");
    store.modules.erase(store.modules.begin() + 1);
    EXPECT_EQ(describe(readStore(master())), describe(store));
    // The first run's backup holds the master exactly as it was before the removal.
    EXPECT_EQ(readFile(backup(1)), before);
}

TEST_F(RemovalTest, AModuleThatIsNotThereIsAWarningAndNoWrite)
{
    installMaster(masterWithThreeModules());
    std::string before = readFile(master());
    RunResult first = station.run({"remove", "acme34"});
    std::string afterFirst = readFile(master());
    RunResult second = station.run({"remove", "acme34"});
    EXPECT_EQ(first.exitStatus, 0);
    EXPECT_EQ(second.exitStatus, 0);
    // After the first run two modules are left and this second run makes backup 2, which holds the
    // first run's result.
    expectLog(second, openingLines(2, 2) + "\nRemoving Software Module acme34...\n"
                                           "Warning! Software Module acme34 not found.\n"
                                           "\nDONE\n");
    EXPECT_EQ(readFile(master()), afterFirst);
    EXPECT_EQ(readFile(backup(1)), before);
    EXPECT_EQ(readFile(backup(2)), afterFirst);
}

TEST_F(RemovalTest, NamesMatchExactly)
{
    installMaster(masterWithThreeModules());
    RunResult result = station.run({"remove", "ACME34"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.err.find("Warning! Software Module ACME34 not found.\n"), std::string::npos);
    EXPECT_EQ(readStore(master()).modules.size(), 3u);
}

// A name of more than 63 bytes is refused whole, before any backup, log or server call: cut to
// 63 bytes it could name another module. Off Windows a name is UTF-8, so "é" counts two bytes.
TEST_F(RemovalTest, ANameLongerThan63BytesIsRefusedBeforeAnythingIsTouched)
{
    const std::string name63(63, 'n');
    // The store holds modules named by 63 and by 70 'n's, so any longer name cut to 63 bytes would
    // match name63.
    const std::string name70(70, 'n');
    std::vector<std::string> refused = {std::string(64, 'n'), name70, std::string(1000, 'n')};
    if (stationTarget() == StationTarget::posix) {
        // 32 copies of "é" make 64 bytes, though only 32 characters; 62 'n's plus "é" make 64
        // bytes as well.
        std::string accents32;
        for (int i = 0; i < 32; ++i)
            accents32 += "\xc3\xa9";
        refused.push_back(accents32);
        refused.push_back(std::string(62, 'n') + "\xc3\xa9");
    }
    installMaster({{}, {{.name = name63}, {.name = name70}}});
    std::string before = readFile(master());
    // A log seeded beforehand, to show that the refused runs add nothing to it.
    writeFile(station.work / "log.txt", "an earlier run\n");
    const std::string callLog = "C:\\calls.txt";
    for (const std::string &name : refused) {
        SCOPED_TRACE(name);
        RunResult result = station.run({"remove", name},
                                       {{"IVICONFIG_CALL_LOG", station.faultSettingPath(callLog)}});
        EXPECT_EQ(result.exitStatus, 255);
        EXPECT_EQ(result.out, bannerText());
        EXPECT_EQ(result.err, "Error! The Software Module name is longer than 63 bytes; nothing "
                              "was changed.\n");
        EXPECT_EQ(result.log, "an earlier run\n");
    }
    EXPECT_FALSE(fs::exists(station.host(callLog))) << readFile(station.host(callLog));
    // Not even the backup folder may appear.
    EXPECT_FALSE(fs::exists(station.host(backupFolderPath)));
    EXPECT_EQ(readFile(master()), before);
}

TEST_F(RemovalTest, ANameOf63BytesRemovesThatModuleAlone)
{
    std::vector<std::string> names = {std::string(63, 'n')};
    // 61 'n's plus the two-byte "é" make exactly 63 bytes.
    if (stationTarget() == StationTarget::posix)
        names.push_back(std::string(61, 'n') + "\xc3\xa9");
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string &name = names[i];
        SCOPED_TRACE(name);
        fs::remove(master());
        // The neighbours extend the name to 64 and 70 bytes, and each starts with it, so only an
        // exact match may go.
        installMaster({{}, {{.name = name}, {.name = name + "n"}, {.name = name + "nnnnnnn"}}});
        RunResult result = station.run({"remove", name});
        EXPECT_EQ(result.exitStatus, 0);
        // The backup folder is never cleared between cases, so case i makes backup number i + 1.
        expectLog(result,
                  openingLines(3, static_cast<int>(i) + 1) + removalLines(name) + "\nDONE\n");
        EXPECT_EQ(describe(readStore(master())),
                  describe({{}, {{.name = name + "n"}, {.name = name + "nnnnnnn"}}}));
    }
}

// A failed destruction is still written back and a failed write-back leaves the file alone:
// either way the run fails and the master keeps its content.
TEST_F(RemovalTest, AFailedDestructionOrWriteBackFailsAndLeavesTheMasterAsItWas)
{
    struct Case {
        const char *failing;
        const char *calls;
    };
    const Case cases[] = {
        {"IviConfig_DestroySoftwareModule",
         "*** Error at: IviConfig_DestroySoftwareModule(hSmCol, smHnd)\n"
         "*** injected failure\n"
         "IviConfig_Serialize(hCfg, cfgStorePath): ok\n"},
        {"IviConfig_Serialize", "IviConfig_DestroySoftwareModule(hSmCol, smHnd): ok\n"
                                "*** Error at: IviConfig_Serialize(hCfg, cfgStorePath)\n"
                                "*** injected failure\n"},
    };
    // Cases share one backup folder, so case i's log names backup i + 1.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].failing);
        installMaster(masterWithThreeModules());
        std::string before = readFile(master());
        RunResult result =
            station.run({"remove", "acme34"}, {{"IVICONFIG_FAIL_OPERATION", cases[i].failing}});
        EXPECT_EQ(result.exitStatus, 255);
        // On failure the standard output also shows the pause prompt after the banner.
        EXPECT_EQ(result.out, bannerText() + pausePrompt());
        // "removed." is still logged in both cases; only the closing FAILED and the exit status
        // tell the failure.
        expectLog(result, openingLines(3, static_cast<int>(i) + 1) +
                              "\nRemoving Software Module acme34...\n" + cases[i].calls +
                              "Software Module acme34 removed.\n"
                              "\nFAILED\n");
        // Even in the first case, where Serialize reports ok after the failed destroy, the file
        // must still equal its old content.
        EXPECT_EQ(readFile(master()), before);
    }
}

TEST_F(RemovalTest, AMasterThatDidNotOpenCleanlyIsNeverWrittenBack)
{
    installMaster(masterWithThreeModules());
    std::string before = readFile(master());
    // The count fails while the store opens, so the master counts as not opened cleanly.
    RunResult result = station.run(
        {"remove", "acme34"}, {{"IVICONFIG_FAIL_OPERATION", "IviConfig_GetSoftwareModuleCount"}});
    EXPECT_EQ(result.exitStatus, 255);
    std::string opening = openingLines(0);
    // Replaces the count's ok line in the usual opening with the error lines the injected failure
    // produces.
    opening.replace(opening.find("IviConfig_GetSoftwareModuleCount(hSmCol, &cnt): ok\n"),
                    std::string("IviConfig_GetSoftwareModuleCount(hSmCol, &cnt): ok\n").size(),
                    "*** Error at: IviConfig_GetSoftwareModuleCount(hSmCol, &cnt)\n"
                    "*** injected failure\n");
    // The destroy itself still succeeds, but the write-back is refused and the run fails.
    expectLog(result, opening + "\nRemoving Software Module acme34...\n"
                                "IviConfig_DestroySoftwareModule(hSmCol, smHnd): ok\n"
                                "Error! Configuration Store not written back: it did not open "
                                "cleanly.\n"
                                "Software Module acme34 removed.\n"
                                "\nFAILED\n");
    EXPECT_EQ(readFile(master()), before);
}

} // namespace
