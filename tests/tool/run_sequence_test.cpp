// The command line, the verdict and the log file, seen from outside the tool.
#include "station_process.h"
#include "tool_test.h"

namespace fs = std::filesystem;

namespace
{

// Two modules, so that runs which find nothing to remove still open a store with content.
const StoreSpec twoModules = {{}, {{.name = "acme34"}, {.name = "zeta9"}}};

// The log's tail for a removal of an absent module: no destroy or serialize call appears, only the
// warning and DONE.
std::string removalOfMissingModule(const std::string &name)
{
    return "\nRemoving Software Module " + name + "...\n" + "Warning! Software Module " + name +
           " not found.\n" + "\nDONE\n";
}

class RunSequenceTest : public ToolTest
{
};

class UsageErrorTest : public RunSequenceTest
{
  protected:
    // Each command line prints the syntax, exits with -1 and leaves the log and the store alone.
    void expectUsageErrors(const std::vector<std::vector<std::string>> &commandLines)
    {
        installMaster(twoModules);
        // A log from before the run. It must still hold this text afterwards, which shows that a
        // usage error ends the run before the log is emptied.
        writeFile(station.work / "log.txt", "an earlier run\n");
        for (const auto &arguments : commandLines) {
            SCOPED_TRACE(testing::PrintToString(arguments));
            RunResult result = station.run(arguments);
            EXPECT_EQ(result.exitStatus, 255);
            EXPECT_EQ(result.out, bannerText() + usageText());
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.log, "an earlier run\n");
        }
        // None of the runs made a backup folder, so none got as far as the store.
        EXPECT_FALSE(fs::exists(station.host(backupFolderPath)));
    }
};

// Apart from the others, for a build whose every run takes minutes (the x86 smoke set).
TEST_F(UsageErrorTest, NoArgumentsPrintTheSyntax)
{
    expectUsageErrors({{}});
}

TEST_F(UsageErrorTest, OtherCommandLinesOfNeitherModePrintTheSyntax)
{
    // A mode name matches only in lower case, and each mode takes a fixed number of arguments, so
    // a wrongly cased mode, an extra argument and three plain words are each rejected.
    expectUsageErrors({
        {"Remove", "acme34"},
        {"REMOVE", "acme34"},
        {"source.xml", "extra"},
        {"remove", "acme34", "extra"},
        {"a", "b", "c"},
    });
}

TEST_F(RunSequenceTest, OneArgumentNamedRemoveIsAnImportOfThatFile)
{
    installMaster(twoModules);
    // With one argument the tool imports that file, even when the argument is "remove" or empty,
    // and the failed deserialize of the file fails the run.
    for (const auto &arguments :
         std::vector<std::vector<std::string>>{{"remove"}, {"remove", ""}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        RunResult result = station.run(arguments);
        EXPECT_EQ(result.exitStatus, 255);
        EXPECT_NE(result.err.find("\nAdding new Software Module...\n"), std::string::npos);
        EXPECT_NE(result.err.find("*** Error at: IviConfig_Deserialize(hCfg, fn)\n"),
                  std::string::npos);
        EXPECT_EQ(result.out, bannerText() + pausePrompt());
    }
}

TEST_F(RunSequenceTest, MissingMasterStoreEndsTheRunWithoutVerdict)
{
    // A master path where no file lies: the run stops right after naming it, before any backup.
    station.setMasterStoreValue("C:\\IVI\\nothing-here.xml");
    RunResult result = station.run({"remove", "acme34"});
    EXPECT_EQ(result.exitStatus, 255);
    // No pause prompt here, unlike the failed runs, since this end carries no verdict.
    EXPECT_EQ(result.out, bannerText());
    expectLog(result, "IVI Configuration Store file path: C:\\IVI\\nothing-here.xml\n"
                      "Error! Configuration Store not found!\n");
    EXPECT_FALSE(fs::exists(station.host(backupFolderPath)));
}

TEST_F(RunSequenceTest, EachRunEmptiesTheLogFirst)
{
    installMaster(twoModules);
    station.run({"remove", "first-missing"});
    RunResult second = station.run({"remove", "second-missing"});
    // The log holds only the second run's lines, which start with its own opening and backup 2.
    expectLog(second, openingLines(2, 2) + removalOfMissingModule("second-missing"));
}

TEST_F(RunSequenceTest, AnUnwritableLogFileLeavesTheConsoleComplete)
{
    installMaster(twoModules);
    // A folder in the place of log.txt, so the log cannot be opened as a file. The console must
    // still get every line the log would have held.
    fs::create_directory(station.work / "log.txt");
    RunResult result = station.run({"remove", "missing"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, openingLines(2) + removalOfMissingModule("missing"));
    EXPECT_FALSE(result.logExists);
}

TEST_F(RunSequenceTest, FormatCharactersInTextsAreShownUnchanged)
{
    // A module name made of printf conversions must appear as typed in every logged line.
    installMaster({{}, {{.name = "%s%d%n%x"}}});
    RunResult result = station.run({"remove", "%s%d%n%x"});
    EXPECT_EQ(result.exitStatus, 0);
    expectLog(result, openingLines(1) + "\nRemoving Software Module %s%d%n%x...\n"
                                        "IviConfig_DestroySoftwareModule(hSmCol, smHnd): ok\n"
                                        "IviConfig_Serialize(hCfg, cfgStorePath): ok\n"
                                        "Software Module %s%d%n%x removed.\n"
                                        "\nDONE\n");
}

TEST_F(RunSequenceTest, AFailedOpeningOfTheMasterFailsTheRunAndPauses)
{
    installMaster(twoModules);
    std::string before = readFile(master());
    RunResult result =
        station.run({"remove", "missing"}, {{"IVICONFIG_FAIL_OPERATION", "IviConfig_Initialize"}});
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(result.out, bannerText() + pausePrompt());
    expectLog(result,
              "IVI Configuration Store file path: " + masterStorePath + "\n" +
                  "Configuration Store backup created: '" + backupFolderPath +
                  "\\IviConfigurationStore-1.bak'\n" +
                  "*** Error at: IviConfig_Initialize(&hCfg)\n*** injected failure\n" +
                  "*** Error at: IviConfig_Deserialize(hCfg, cfgStorePath)\n" + anyErrorText +
                  "*** Error at: IviConfig_GetConfigStoreSoftwareModuleCollection(hCfg, "
                  "&hSmCol)\n" +
                  anyErrorText +
                  "*** Error at: IviConfig_GetConfigStorePublishedAPICollection(hCfg, "
                  "&hPapiCol)\n" +
                  anyErrorText + "*** Error at: IviConfig_GetSoftwareModuleCount(hSmCol, &cnt)\n" +
                  anyErrorText + "Number of Software Modules: 0\n" +
                  "\nRemoving Software Module missing...\n"
                  "Warning! Software Module missing not found.\n"
                  "\nFAILED\n");
    // The backup was made, but the master was not written.
    EXPECT_EQ(readFile(master()), before);
}

// A failed run started with "&" from an interactive shell goes on past the pause to its end,
// instead of being stopped until someone brings it to the foreground.
TEST_F(RunSequenceTest, AFailedRunInTheBackgroundOfATerminalIsNotStoppedAtThePause)
{
    if (stationTarget() != StationTarget::posix)
        GTEST_SKIP() << "a job in the background of a terminal is a POSIX matter";
    installMaster(twoModules);
    station.inBackgroundOfTerminal = true;
    // A missing import source fails the run, which then reaches the pause prompt.
    RunResult result = station.run({"missing.xml"});
    // The message shows stoppedAtTerminalExitStatus, the status a run gets when the terminal stops
    // it.
    EXPECT_EQ(result.exitStatus, 255)
        << "(" << stoppedAtTerminalExitStatus << ": the run was stopped for touching the terminal)";
    EXPECT_EQ(result.out, bannerText() + pausePrompt());
    EXPECT_TRUE(result.err.ends_with("\nFAILED\n")) << result.err;
}

} // namespace
