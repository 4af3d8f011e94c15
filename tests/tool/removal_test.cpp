// Remove mode from end to end: the module goes, the rest of the store stays.
#include "tool_test.h"

namespace fs = std::filesystem;

namespace
{

// The store's one published API, referenced by acme34, so the comparison also shows that removing
// the module leaves the store's API list alone.
const PublishedAPISpec dmm = {"IviDmm", "IVI-C", 4, 1};

// Three modules with acme34 in the middle, so a removal that also dropped or changed a neighbour
// would show in the comparison. acme34 carries a reference and nested components, which must go
// with it.
StoreSpec masterWithThreeModules()
{
    ModuleSpec acme = {.name = "acme34", .description = "Acme 34 multimeter", .prefix = "acme34"};
    acme.references = {dmm};
    acme.components = {stringComponent("Resource", "GPIB0::22::INSTR"),
                       structure("Channels", {integerComponent("Count", 2)})};
    return {{dmm}, {{.name = "first"}, acme, {.name = "last"}}};
}

// The log lines of a removal that succeeds, from its heading to the confirmation; the tests put
// openingLines before them and the verdict after.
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
    // The master's bytes before the run, to compare with the first backup the run makes.
    std::string before = readFile(master());
    RunResult result = station.run({"remove", "acme34"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, bannerText());
    // The opening lines are those of a store that held three modules when it was opened.
    expectLog(result, openingLines(3) + removalLines("acme34") + "\nDONE\n");
    // Index 1 is acme34, so the spec now describes the store as the run should have left it.
    store.modules.erase(store.modules.begin() + 1);
    EXPECT_EQ(describe(readStore(master())), describe(store));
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
    // The first run left two modules and made backup 1, so this run opens on two modules and makes
    // backup 2, then only warns.
    expectLog(second, openingLines(2, 2) + "\nRemoving Software Module acme34...\n"
                                           "Warning! Software Module acme34 not found.\n"
                                           "\nDONE\n");
    // The second run changed nothing: the master is byte for byte what the first run left, and
    // that state is also what backup 2 holds.
    EXPECT_EQ(readFile(master()), afterFirst);
    EXPECT_EQ(readFile(backup(1)), before);
    EXPECT_EQ(readFile(backup(2)), afterFirst);
}

TEST_F(RemovalTest, NamesMatchExactly)
{
    installMaster(masterWithThreeModules());
    // The upper-case name does not match the lower-case module, so the run only warns, exits 0 and
    // keeps all three modules.
    RunResult result = station.run({"remove", "ACME34"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.err.find("Warning! Software Module ACME34 not found.\n"), std::string::npos);
    EXPECT_EQ(readStore(master()).modules.size(), 3u);
}

TEST_F(RemovalTest, ALongNameIsCutTo63Characters)
{
    std::string longName(100, 'n');
    std::string cut(63, 'n');
    // The store holds a module under the 63-character name and another under the 100-character
    // one. The argument is cut to 63 characters, so the removal takes the module named `cut`.
    installMaster({{}, {{.name = cut}, {.name = longName}}});
    RunResult result = station.run({"remove", longName});
    EXPECT_EQ(result.exitStatus, 0);
    expectLog(result, openingLines(2) + removalLines(cut) + "\nDONE\n");
    StoreSpec after = readStore(master());
    ASSERT_EQ(after.modules.size(), 1u);
    // Only the long-named module is left, which shows that the cut name was the one matched.
    EXPECT_EQ(after.modules[0].name, longName);
}

TEST_F(RemovalTest, AFailedDestructionStillWritesBackAndFails)
{
    StoreSpec store = masterWithThreeModules();
    installMaster(store);
    std::string before = readFile(master());
    // This setting makes the named library call fail with "injected failure".
    RunResult result = station.run(
        {"remove", "acme34"}, {{"IVICONFIG_FAIL_OPERATION", "IviConfig_DestroySoftwareModule"}});
    // 255 is the run's exit status of -1, read as an 8-bit value.
    EXPECT_EQ(result.exitStatus, 255);
    // A failed run shows the pause prompt after the banner.
    EXPECT_EQ(result.out, bannerText() + pausePrompt());
    // After the failed destroy, the run still goes on to serialize and still reports the module
    // removed, but the verdict is FAILED.
    expectLog(result, openingLines(3) +
                          "\nRemoving Software Module acme34...\n"
                          "*** Error at: IviConfig_DestroySoftwareModule(hSmCol, smHnd)\n"
                          "*** injected failure\n"
                          "IviConfig_Serialize(hCfg, cfgStorePath): ok\n"
                          "Software Module acme34 removed.\n"
                          "\nFAILED\n");
    // Even though the log shows Serialize ok, the master's bytes stay as they were.
    EXPECT_EQ(readFile(master()), before);
}

TEST_F(RemovalTest, AFailedWriteBackLeavesTheMasterAsItWas)
{
    installMaster(masterWithThreeModules());
    std::string before = readFile(master());
    RunResult result =
        station.run({"remove", "acme34"}, {{"IVICONFIG_FAIL_OPERATION", "IviConfig_Serialize"}});
    EXPECT_EQ(result.exitStatus, 255);
    expectLog(result, openingLines(3) + "\nRemoving Software Module acme34...\n"
                                        "IviConfig_DestroySoftwareModule(hSmCol, smHnd): ok\n"
                                        "*** Error at: IviConfig_Serialize(hCfg, cfgStorePath)\n"
                                        "*** injected failure\n"
                                        "Software Module acme34 removed.\n"
                                        "\nFAILED\n");
    EXPECT_EQ(readFile(master()), before);
}

TEST_F(RemovalTest, AMasterThatDidNotOpenCleanlyIsNeverWrittenBack)
{
    installMaster(masterWithThreeModules());
    std::string before = readFile(master());
    // A failing count call means the store did not open cleanly, so the removal runs but the
    // write-back is refused.
    RunResult result = station.run(
        {"remove", "acme34"}, {{"IVICONFIG_FAIL_OPERATION", "IviConfig_GetSoftwareModuleCount"}});
    EXPECT_EQ(result.exitStatus, 255);
    // These are the opening lines for a count of 0, with the count call's ok line swapped for its
    // two error lines.
    std::string opening = openingLines(0);
    opening.replace(opening.find("IviConfig_GetSoftwareModuleCount(hSmCol, &cnt): ok\n"),
                    std::string("IviConfig_GetSoftwareModuleCount(hSmCol, &cnt): ok\n").size(),
                    "*** Error at: IviConfig_GetSoftwareModuleCount(hSmCol, &cnt)\n"
                    "*** injected failure\n");
    expectLog(result, opening + "\nRemoving Software Module acme34...\n"
                                "IviConfig_DestroySoftwareModule(hSmCol, smHnd): ok\n"
                                "Error! Configuration Store not written back: it did not open "
                                "cleanly.\n"
                                "Software Module acme34 removed.\n"
                                "\nFAILED\n");
    EXPECT_EQ(readFile(master()), before);
}

} // namespace
