// The command line, the verdict and the log file, seen from outside the tool.
#include "import_transcript.h"
#include "kestrum_version.h"
#include "station_process.h"
#include "tool_test.h"

namespace fs = std::filesystem;

namespace
{

const StoreSpec twoModules = {{}, {{.name = "acme34"}, {.name = "zeta9"}}};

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
        writeFile(station.work / "log.txt", "an earlier run\n");
        for (const auto &arguments : commandLines) {
            SCOPED_TRACE(testing::PrintToString(arguments));
            RunResult result = station.run(arguments);
            EXPECT_EQ(result.exitStatus, 255);
            EXPECT_EQ(result.out, bannerText() + usageText());
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.log, "an earlier run\n");
        }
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
    expectUsageErrors({
        {"Remove", "acme34"},
        {"REMOVE", "acme34"},
        {"source.xml", "extra"},
        {"remove", "acme34", "extra"},
        {"a", "b", "c"},
    });
}

// What a user of any command line tool asks first is answered before anything else: no master
// store is looked for or backed up, and no log is written. --version prints the version line
// alone, for scripts; --help the banner, which says what the tool does, and the usage text.
TEST_F(RunSequenceTest, HelpAndVersionAnswerBeforeAnythingElse)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"--help"}, bannerText() + usageText()},
        {{"-h"}, bannerText() + usageText()},
        {{"--version"}, "kestrum " KESTRUM_VERSION "\n"},
    };
    auto expectAnswers = [&cases, this] {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::PrintToString(c.arguments));
            RunResult result = station.run(c.arguments);
            EXPECT_EQ(result.exitStatus, 0);
            EXPECT_EQ(result.out, c.out);
            EXPECT_EQ(result.err, "");
            EXPECT_FALSE(result.logExists);
        }
    };
    {
        SCOPED_TRACE("a machine without a master store");
        station.removeMasterStoreKey();
        expectAnswers();
    }
    SCOPED_TRACE("a machine with a master store");
    installMaster(twoModules);
    std::string before = readFile(master());
    expectAnswers();
    EXPECT_FALSE(fs::exists(station.host(backupFolderPath)));
    EXPECT_EQ(readFile(master()), before);
}

// A script that asks for the version must not take silence for an answer: a version line that
// cannot be written is an error, as it is for kestrum-store.
TEST_F(RunSequenceTest, AVersionLineThatCannotBeWrittenIsAnError)
{
    if (stationTarget() != StationTarget::posix)
        GTEST_SKIP() << "the test writes the POSIX build's output to /dev/full";
    struct Program {
        const char *executable;
        int exitStatus; // each program's own for a failure
        const char *message;
    };
    const Program programs[] = {
        {KESTRUM_EXECUTABLE, 255, "kestrum: cannot write to standard output\n"},
        {KESTRUM_STORE_EXECUTABLE, 1, "kestrum-store: cannot write to standard output\n"}};
    for (const auto &[executable, exitStatus, message] : programs) {
        SCOPED_TRACE(executable);
        ProgramRun run;
        run.arguments = {executable, "--version"};
        run.environment = inheritedEnvironment({});
        run.folder = station.work;
        run.out = "/dev/full";
        run.err = station.root / "version-err.txt";
        EXPECT_EQ(runProgram(run), exitStatus);
        EXPECT_EQ(readFile(run.err), message);
    }
    EXPECT_FALSE(fs::exists(station.work / "log.txt"));
}

// Only the option alone is an option: other command lines keep the meaning they always had, so
// a source file whose name merely looks like an option is imported, and a module named like one
// is removed.
TEST_F(RunSequenceTest, CommandLinesThatOnlyLookLikeOptionsKeepTheirMeaning)
{
    const std::vector<std::vector<std::string>> usageErrors = {
        {"--help", "source.xml"}, {"--version", "--help"}, {"-h", "-h"}};
    for (const auto &arguments : usageErrors) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        RunResult result = station.run(arguments);
        EXPECT_EQ(result.exitStatus, 255);
        EXPECT_EQ(result.out, bannerText() + usageText());
        EXPECT_FALSE(result.logExists);
    }

    const std::vector<std::string> sourceNames = {"--Help", "-help", "-H", "-V", "--version=1"};
    int backupNumber = 0;
    for (const std::string &name : sourceNames) {
        SCOPED_TRACE(name);
        installMaster({{}, {}});
        writeStore(station.work / name, {{}, {{.name = "m"}}});
        RunResult result = station.run({name});
        EXPECT_EQ(result.exitStatus, 0);
        expectLog(result, openingLines(0, ++backupNumber) + sourceOpening() +
                              publishedAPIsHeading() + moduleSection({.name = "m"}) +
                              componentsSection({}) + referencesHeading() + successfulEnd());
    }

    installMaster({{}, {{.name = "--version"}}});
    RunResult removal = station.run({"remove", "--version"});
    EXPECT_EQ(removal.exitStatus, 0);
    expectLog(removal, openingLines(1, ++backupNumber) +
                           "\nRemoving Software Module --version...\n"
                           "IviConfig_DestroySoftwareModule(hSmCol, smHnd): ok\n"
                           "IviConfig_Serialize(hCfg, cfgStorePath): ok\n"
                           "Software Module --version removed.\n"
                           "\nDONE\n");
    EXPECT_EQ(describe(readStore(master())), describe({{}, {}}));
}

TEST_F(RunSequenceTest, OneArgumentNamedRemoveIsAnImportOfThatFile)
{
    installMaster(twoModules);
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
    station.setMasterStoreValue("C:\\IVI\\nothing-here.xml");
    RunResult result = station.run({"remove", "acme34"});
    EXPECT_EQ(result.exitStatus, 255);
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
    expectLog(second, openingLines(2, 2) + removalOfMissingModule("second-missing"));
}

TEST_F(RunSequenceTest, AnUnwritableLogFileLeavesTheConsoleComplete)
{
    installMaster(twoModules);
    fs::create_directory(station.work / "log.txt");
    RunResult result = station.run({"remove", "missing"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, openingLines(2) + removalOfMissingModule("missing"));
    EXPECT_FALSE(result.logExists);
}

TEST_F(RunSequenceTest, FormatCharactersInTextsAreShownUnchanged)
{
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
    RunResult result = station.run({"missing.xml"});
    EXPECT_EQ(result.exitStatus, 255)
        << "(" << stoppedAtTerminalExitStatus << ": the run was stopped for touching the terminal)";
    EXPECT_EQ(result.out, bannerText() + pausePrompt());
    EXPECT_TRUE(result.err.ends_with("\nFAILED\n")) << result.err;
}

} // namespace
