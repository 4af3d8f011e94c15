// kestrum-store check: against the project's library (every step passes), against its test
// build without the real-value setter (the step and the verdict name it), without a master
// store, with the library under its versioned name alone, and without any library.
#include "store_tool_test.h"

#include "station_process.h"

#include <regex>

namespace fs = std::filesystem;

namespace
{

// Both entryPointLines and the JSON test build their expected lists in this order, so the tool
// must report the entry points in the same order.
const char *const entryPointNames[] = {
    "IviConfig_Initialize",
    "IviConfig_Deserialize",
    "IviConfig_Serialize",
    "IviConfig_Close",
    "IviConfig_GetConfigStoreSoftwareModuleCollection",
    "IviConfig_GetConfigStorePublishedAPICollection",
    "IviConfig_GetSoftwareModulePublishedAPICollection",
    "IviConfig_GetConfigComponentDataComponentCollection",
    "IviConfig_GetStructureDataComponentCollection",
    "IviConfig_GetSoftwareModuleCount",
    "IviConfig_GetPublishedAPICount",
    "IviConfig_GetDataComponentCount",
    "IviConfig_GetSoftwareModuleItemByIndex",
    "IviConfig_GetPublishedAPIItemByIndex",
    "IviConfig_GetDataComponentItemByIndex",
    "IviConfig_GetSoftwareModuleItemByName",
    "IviConfig_GetDataComponentItemByName",
    "IviConfig_GetPublishedAPIPropertyViString",
    "IviConfig_GetPublishedAPIPropertyViInt32",
    "IviConfig_SetPublishedAPIPropertyViInt32",
    "IviConfig_GetSoftwareModulePropertyViString",
    "IviConfig_SetSoftwareModulePropertyViString",
    "IviConfig_GetDataComponentPropertyViString",
    "IviConfig_GetDataComponentPropertyViInt32",
    "IviConfig_GetDataComponentPropertyViBoolean",
    "IviConfig_GetDataComponentPropertyViReal64",
    "IviConfig_SetDataComponentPropertyViString",
    "IviConfig_SetDataComponentPropertyViInt32",
    "IviConfig_SetDataComponentPropertyViBoolean",
    "IviConfig_SetDataComponentPropertyViReal64",
    "IviConfig_CreatePublishedAPI",
    "IviConfig_CreateSoftwareModule",
    "IviConfig_CreateDataComponent",
    "IviConfig_CreateStructure",
    "IviConfig_DestroyPublishedAPI",
    "IviConfig_DestroySoftwareModule",
    "IviConfig_DestroyDataComponent",
    "IviConfig_AddPublishedAPIReference",
    "IviConfig_GetError",
    "IviConfig_DisposeHandle",
};

// This is the only entry point that the expectations allow to be missing, and the only one marked
// optional in the JSON.
const char *const realSetter = "IviConfig_SetDataComponentPropertyViReal64";
// The same note appears twice in the text output: once in the entry-point line and once in the
// failed step.
const std::string realSetterNote = "kestrum does without it: a new real data component then keeps "
                                   "the value the library gives it";

// The project's library as the station's runs load it: its full path.
std::string libraryFile(StationLibrary library)
{
    // Under Wine, the expected path is the folder of the executable named by the environment
    // variable, with the DLL name added. It is written on drive Z with backslashes, so
    // "/b/t/k.exe" gives "Z:\\b\\t\\IviConfigServerCAPI.dll". If the variable is unset, the result
    // is "Z:IviConfigServerCAPI.dll".
    bool wine = stationTarget() == StationTarget::wine;
    fs::path folder = fs::path(KESTRUM_STORE_EXECUTABLE).parent_path();
    if (wine) {
        const char *executable = std::getenv(library == StationLibrary::withoutRealValueSetter
                                                 ? "KESTRUM_TEST_WITHOUT_REAL_SETTER_EXECUTABLE"
                                                 : "KESTRUM_TEST_EXECUTABLE");
        std::string path = "Z:" + fs::path(executable == nullptr ? "" : executable)
                                      .parent_path()
                                      .append("IviConfigServerCAPI.dll")
                                      .string();
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }
    // On POSIX, the standard library sits beside the kestrum-store executable, while the build
    // without the real setter has its own folder. Both are expected under the versioned .so.1
    // name.
    if (library == StationLibrary::withoutRealValueSetter)
        folder = KESTRUM_LIBRARY_WITHOUT_REAL_SETTER_DIR;
    return (folder / "libIviConfigServerCAPI.so.1").string();
}

std::string entryPointLines(bool withRealSetter)
{
    std::string lines = "Entry points:\n";
    for (const char *name : entryPointNames) {
        std::string padded = name;
        // Each name is padded with spaces to 53 characters after a two-space indent, so the status
        // column lines up. The longest name here has 51 characters, so at least two spaces follow
        // every name. For example, "IviConfig_Close" gets 38 spaces.
        padded.resize(53, ' ');
        // An entry point is reported missing only for the real setter, and only when the library
        // lacks it.
        bool missing = !withRealSetter && std::string(name) == realSetter;
        lines +=
            "  " + padded + (missing ? "missing (" + realSetterNote + ")" : "plain name") + "\n";
    }
    return lines;
}

// The lines a Windows station adds: the version resource, then (after the entry points) the
// code pages, whose numbers depend on Wine's locale and are left open as {code pages}, and the
// registry value in each view.
std::string fileVersionLine()
{
    // On POSIX this adds nothing, so the entry-point heading follows the library line directly.
    return stationTarget() == StationTarget::wine ? "  File version: none\n" : "";
}

std::string stationLines()
{
    if (stationTarget() != StationTarget::wine)
        return "";
    // The 64-bit view and this program's view are both expected to hold masterStorePath, while the
    // 32-bit view is expected to be absent with the status shown.
    return "Code pages: {code pages}\n"
           "Registry value HKEY_LOCAL_MACHINE\\SOFTWARE\\IVI\\ConfigurationServer MasterStore:\n"
           "  64-bit view: " +
           masterStorePath +
           "\n"
           "  32-bit view: not there (status 0x00000002)\n"
           "  this program's view (64-bit): " +
           masterStorePath + "\n";
}

// The output with the code page numbers left open.
std::string withOpenCodePages(const std::string &out)
{
    // Every line that begins with "Code pages:" is replaced with the placeholder that stationLines
    // expects. POSIX output has no such line and passes through unchanged.
    return std::regex_replace(out, std::regex("Code pages: [^\n]*\n"),
                              "Code pages: {code pages}\n");
}

std::string stepLines(const std::string &masterStep, bool withRealSetter)
{
    // Each status word is padded to nine characters ("ok", "FAILED", "skipped"), so the step texts
    // line up. The master step plus ten fixed steps make the eleven steps the JSON test counts.
    // Only the real-value step changes with withRealSetter.
    return "\nSteps:\n"
           "  " +
           masterStep +
           "\n"
           "  ok       create a Published API with its version in a new store\n"
           "  ok       refuse an equal Published API as already existing, and destroy the "
           "half-made one\n"
           "  ok       create a software module and set each of its properties\n"
           "  ok       add a Published API reference to the module\n"
           "  ok       create a data component of each type and nested structures, set their "
           "values and properties, remove the placeholders\n" +
           (withRealSetter ? "  ok       set a real value\n"
                           : "  FAILED   set a real value: the library has no " +
                                 std::string(realSetter) + "; " + realSetterNote + "\n") +
           "  ok       save the new store\n"
           "  ok       load it again: it holds what was made\n"
           "  ok       destroy what was made, save and load again: the store is empty\n"
           "  ok       calls with handle 0 and a look-up of a missing name fail with an error "
           "text; releasing handle 0 does no harm\n";
}

// These counts are what the test expects the check to read from the store SetUp installs as
// master.
const std::string masterCopyStep = "ok       load a copy of the master store and read everything "
                                   "in it: a copy of " +
                                   masterStorePath +
                                   ": 2 Published APIs, 2 software modules, 5 data components "
                                   "read";

// The leading newline leaves a blank line between the last step and the verdict. The
// versioned-name test matches only this ending.
const std::string passed = "\nVerdict: the library behaves as kestrum relies on.\n";

class StoreToolCheckTest : public StoreToolTest
{
  protected:
    void SetUp() override
    {
        // Every test starts with the station store as master, so the first step finds something to
        // load. The no-master test deletes it again afterwards.
        installMaster(stationStore());
    }
};

TEST_F(StoreToolCheckTest, TheProjectsLibraryPassesEveryStep)
{
    // The master's bytes are kept so the test can show that the check worked only on copies.
    std::string masterBefore = readFile(master());
    RunResult result = store({"check"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(withOpenCodePages(result.out),
              "Configuration server library: " + libraryFile(StationLibrary::standard) + "\n" +
                  fileVersionLine() + entryPointLines(true) + stationLines() +
                  stepLines(masterCopyStep, true) + passed);
    // The check writes no log.txt into the work folder.
    EXPECT_FALSE(result.logExists);
    // Throwaway copies only: the master and its folder are as they were.
    EXPECT_EQ(readFile(master()), masterBefore);
    // Nor does it make a backup folder on the station.
    EXPECT_FALSE(fs::exists(station.host(backupFolderPath)));
}

TEST_F(StoreToolCheckTest, TheSameAsJson)
{
    RunResult result = store({"check", "--json"});
    EXPECT_EQ(result.exitStatus, 0);
    Json document = jsonOf(result);
    Json library = {{"loaded", true}, {"path", libraryFile(StationLibrary::standard)}};
    // Under Wine the JSON reports the missing version resource as an empty string, where the text
    // output says "none".
    if (stationTarget() == StationTarget::wine)
        library["fileVersion"] = "";
    EXPECT_EQ(document["library"], library);
    Json entryPoints = Json::array();
    for (const char *name : entryPointNames)
        entryPoints.push_back({{"name", name},
                               {"export", "plainName"},
                               {"exportedAs", name},
                               {"optional", std::string(name) == realSetter}});
    EXPECT_EQ(document["entryPoints"], entryPoints);
    // This mirrors the eleven lines of stepLines, all of which pass with the standard library.
    EXPECT_EQ(document["steps"].size(), 11u);
    for (const Json &step : document["steps"])
        EXPECT_EQ(step["status"], "ok") << step.dump();
    EXPECT_EQ(document["steps"][0]["detail"],
              "a copy of " + masterStorePath +
                  ": 2 Published APIs, 2 software modules, 5 data components read");
    EXPECT_EQ(document["verdict"], Json({{"passed", true}, {"problems", Json::array()}}));
    // The "station" member is expected only under Wine, just as stationLines adds text only there.
    EXPECT_EQ(document.contains("station"), stationTarget() == StationTarget::wine);
}

TEST_F(StoreToolCheckTest, WithoutTheRealValueSetterTheStepAndTheVerdictSaySo)
{
    // The library is switched before the runs, so every run in this test loads the build without
    // the real setter.
    station.library = StationLibrary::withoutRealValueSetter;
    RunResult result = store({"check"});
    // A failed verdict gives exit status 1 and a single summary line on standard error. The full
    // details stay on standard output.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(withOpenCodePages(result.out),
              "Configuration server library: " +
                  libraryFile(StationLibrary::withoutRealValueSetter) + "\n" + fileVersionLine() +
                  entryPointLines(false) + stationLines() + stepLines(masterCopyStep, false) +
                  "\nVerdict: the library does not behave as kestrum relies on: it lacks " +
                  realSetter + ".\n");
    EXPECT_EQ(result.err, "kestrum-store: the library does not behave as kestrum relies on (see "
                          "the verdict)\n");
    Json document = jsonOf(store({"check", "--json"}));
    // The problems list holds one entry, the same "it lacks ..." wording as the text verdict.
    EXPECT_EQ(document["verdict"],
              Json({{"passed", false}, {"problems", {std::string("it lacks ") + realSetter}}}));
    // The other subcommands need no real-value setter.
    EXPECT_EQ(store({"list"}).exitStatus, 0);
}

TEST_F(StoreToolCheckTest, WithoutAMasterStoreItsStepIsSkipped)
{
    fs::remove(master());
    RunResult result = store({"check"});
    // A skipped step does not fail the check: the exit status stays 0 and the verdict still
    // passes.
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(withOpenCodePages(result.out),
              "Configuration server library: " + libraryFile(StationLibrary::standard) + "\n" +
                  fileVersionLine() + entryPointLines(true) + stationLines() +
                  stepLines("skipped  load a copy of the master store and read everything in "
                            "it: no master store at " +
                                masterStorePath,
                            true) +
                  passed);
}

// As a runtime package installs it: libIviConfigServerCAPI.so.1 alone, found on the
// LD_LIBRARY_PATH before the library beside the program.
TEST_F(StoreToolCheckTest, TheLibraryUnderItsVersionedNameAloneIsFound)
{
    if (stationTarget() == StationTarget::wine)
        GTEST_SKIP() << "a POSIX library name";
    station.library = StationLibrary::versionedNameOnly;
    RunResult result = store({"check"});
    EXPECT_EQ(result.exitStatus, 0);
    // Only the first line is compared. It shows that the copy under runtime-library was loaded
    // rather than the library beside the program.
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
              "Configuration server library: " +
                  (station.root / "runtime-library" / "libIviConfigServerCAPI.so.1").string());
    EXPECT_TRUE(result.out.ends_with(passed));
}

// kestrum-store alone in a folder of its own, where nothing finds the library: check says so,
// and every subcommand that needs the library fails with one line; prune needs none.
TEST_F(StoreToolCheckTest, WithoutTheLibraryEverySubcommandSaysSo)
{
    if (stationTarget() == StationTarget::wine)
        GTEST_SKIP() << "the POSIX loader's search";
    // If the library is already in one of these system folders, the loader would find it, and the
    // absence this test needs could not be arranged.
    for (const char *folder : {"/lib", "/usr/lib", "/usr/local/lib", "/lib/x86_64-linux-gnu",
                               "/usr/lib/x86_64-linux-gnu", "/usr/local/lib/x86_64-linux-gnu"})
        if (fs::exists(fs::path(folder) / "libIviConfigServerCAPI.so.1"))
            GTEST_SKIP() << "the machine has the library installed in " << folder;
    // A copy of the executable in a folder of its own has no library beside it.
    fs::path alone = station.root / "alone" / "kestrum-store";
    fs::create_directories(alone.parent_path());
    fs::copy_file(KESTRUM_STORE_EXECUTABLE, alone);
    // The tool is run directly through runProgram, with the same environment as a station run:
    // inherited IVI_, IVICONFIG_ and LD_LIBRARY_PATH= variables dropped, and the two roots added.
    // No LD_LIBRARY_PATH is set, so the loader has nowhere to find the library.
    auto run = [&](const std::vector<std::string> &arguments) {
        ProgramRun program;
        program.arguments = {alone.string()};
        program.arguments.insert(program.arguments.end(), arguments.begin(), arguments.end());
        program.environment = inheritedEnvironment({"IVI_", "IVICONFIG_", "LD_LIBRARY_PATH="});
        program.environment.push_back("IVI_REGISTRY_ROOT=" + (station.root / "registry").string());
        program.environment.push_back("IVI_DRIVE_ROOT=" + (station.root / "drives").string());
        program.folder = station.work;
        program.out = station.root / "alone-out.txt";
        program.err = station.root / "alone-err.txt";
        RunResult result;
        result.exitStatus = runProgram(program);
        result.out = readFile(program.out);
        result.err = readFile(program.err);
        return result;
    };
    // The loader's own message is expected verbatim, both in the check verdict and in each
    // subcommand's error line.
    const std::string reason =
        "libIviConfigServerCAPI.so.1: cannot open shared object file: No such file or directory";
    RunResult checked = run({"check"});
    EXPECT_EQ(checked.exitStatus, 1);
    // If the library cannot load, the check prints neither entry points nor steps, only the
    // library line and the verdict.
    EXPECT_EQ(checked.out, "Configuration server library: not loaded\n\nVerdict: the library does "
                           "not behave as kestrum relies on: the library "
                           "libIviConfigServerCAPI.so.1 cannot be loaded: " +
                               reason + ".\n");
    for (const std::vector<std::string> &arguments :
         std::vector<std::vector<std::string>>{{"list"}, {"show", "acme34"}, {"backups"}}) {
        RunResult result = run(arguments);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "kestrum-store: cannot load the configuration server library "
                              "libIviConfigServerCAPI.so.1: " +
                                  reason + "\n");
    }
    EXPECT_EQ(run({"prune", "--keep", "1"}).exitStatus, 0);
}

} // namespace
