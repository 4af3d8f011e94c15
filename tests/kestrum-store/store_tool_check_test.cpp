// kestrum-store check: against the project's library (every step passes), against its test
// build without the real-value setter (the step and the verdict name it), without a master
// store, with the library under its versioned name alone, and without any library.
#include "store_tool_test.h"

#include "other_users.h"
#include "station_process.h"

#include <acl/libacl.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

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

const char *const realSetter = "IviConfig_SetDataComponentPropertyViReal64";
const std::string realSetterNote = "kestrum does without it: a new real data component then keeps "
                                   "the value the library gives it";

// The project's library as the station's runs load it: its full path.
std::string libraryFile(StationLibrary library)
{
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
    if (library == StationLibrary::withoutRealValueSetter)
        folder = KESTRUM_LIBRARY_WITHOUT_REAL_SETTER_DIR;
    return (folder / "libIviConfigServerCAPI.so.1").string();
}

// Every entry point exported under its plain name but `missing` (none when null).
std::string entryPointLinesWithout(const char *missing)
{
    std::string lines = "Entry points:\n";
    for (const char *name : entryPointNames) {
        std::string padded = name;
        padded.resize(53, ' ');
        std::string state = "plain name";
        if (missing != nullptr && std::string(name) == missing)
            state =
                name == std::string(realSetter) ? "missing (" + realSetterNote + ")" : "missing";
        lines += "  " + padded + state + "\n";
    }
    return lines;
}

std::string entryPointLines(bool withRealSetter)
{
    return entryPointLinesWithout(withRealSetter ? nullptr : realSetter);
}

// The lines a Windows station adds: the version resource, then (after the entry points) the
// code pages, whose numbers depend on Wine's locale and are left open as {code pages}, and the
// registry value in each view.
std::string fileVersionLine()
{
    return stationTarget() == StationTarget::wine ? "  File version: none\n" : "";
}

std::string stationLines()
{
    if (stationTarget() != StationTarget::wine)
        return "";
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
    return std::regex_replace(out, std::regex("Code pages: [^\n]*\n"),
                              "Code pages: {code pages}\n");
}

const char *const stepNames[] = {
    "load a copy of the master store and read everything in it",
    "create a Published API with its version in a new store",
    "refuse an equal Published API as already existing, and destroy the half-made one",
    "create a software module and set each of its properties",
    "add a Published API reference to the module",
    "create a data component of each type and nested structures, set their values and "
    "properties, remove the placeholders",
    "set a real value",
    "save the new store",
    "load it again: it holds what was made",
    "destroy what was made, save and load again: the store is empty",
    "calls with handle 0 and a look-up of a missing name fail with an error text; releasing "
    "handle 0 does no harm",
};

// The steps' lines, one code a step: 'o' ok, 'm' skipped for want of the entry point `missing`,
// 'e' skipped for want of what an earlier step makes; `own` replaces the line of a step (by its
// index) after the indent.
std::string stepLinesOf(const std::string &codes, const char *missing = nullptr,
                        const std::map<size_t, std::string> &own = {})
{
    std::string lines = "\nSteps:\n";
    for (size_t i = 0; i < codes.size(); ++i) {
        std::string line = std::string("ok       ") + stepNames[i];
        if (codes[i] == 'm')
            line = std::string("skipped  ") + stepNames[i] + ": the library lacks " + missing;
        if (codes[i] == 'e')
            line = std::string("skipped  ") + stepNames[i] +
                   ": an earlier step did not make what it needs";
        if (own.contains(i))
            line = own.at(i);
        lines += "  " + line + "\n";
    }
    return lines;
}

const std::string allStepsOk = "ooooooooooo";

std::string stepLines(const std::string &masterStep, bool withRealSetter)
{
    std::map<size_t, std::string> own = {{0, masterStep}};
    if (!withRealSetter)
        own[6] = "FAILED   set a real value: the library has no " + std::string(realSetter) + "; " +
                 realSetterNote;
    return stepLinesOf(allStepsOk, nullptr, own);
}

const std::string masterCopyStep = "ok       load a copy of the master store and read everything "
                                   "in it: a copy of " +
                                   masterStorePath +
                                   ": 2 Published APIs, 2 software modules, 5 data components "
                                   "read";

const std::string passed = "\nVerdict: the library behaves as kestrum relies on.\n";

// The text as check writes it for a terminal of 80 columns: each longer line broken at its last
// space that fits, the rest indented two more than the line; a word too long for the room is kept
// whole.
std::string wrappedAt80(const std::string &text)
{
    std::istringstream lines(text);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        size_t indent = line.find_first_not_of(' ');
        std::string prefix;
        while (prefix.size() + line.size() > 80) {
            size_t room = 80 - prefix.size();
            size_t start = prefix.empty() ? indent : 0;
            size_t cut = line.rfind(' ', room);
            if (cut == std::string::npos || cut <= start)
                cut = line.find(' ', room);
            if (cut == std::string::npos)
                break;
            out += prefix + line.substr(0, cut) + "\n";
            line.erase(0, line.find_first_not_of(' ', cut));
            prefix = std::string(indent + 2, ' ');
        }
        out += prefix + line + "\n";
    }
    return out;
}

std::string firstTwoLines(const std::string &text)
{
    return text.substr(0, text.find('\n', text.find('\n') + 1));
}

// Every line fits 80 columns, but for a single word too long for any (a path deep in folders),
// which is kept whole.
void expectFitsEightyColumns(const std::string &text)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::string words = line.substr(std::min(line.size(), line.find_first_not_of(' ')));
        EXPECT_TRUE(line.size() <= 80 || words.find(' ') == std::string::npos) << line;
    }
}

class StoreToolCheckTest : public StoreToolTest
{
  protected:
    void SetUp() override
    {
        installMaster(stationStore());
    }
};

TEST_F(StoreToolCheckTest, TheProjectsLibraryPassesEveryStep)
{
    std::string masterBefore = readFile(master());
    RunResult result = store({"check"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(withOpenCodePages(result.out),
              wrappedAt80("Configuration server library:\n  " +
                          libraryFile(StationLibrary::standard) + "\n" + fileVersionLine() +
                          entryPointLines(true) + stationLines() + stepLines(masterCopyStep, true) +
                          passed));
    expectFitsEightyColumns(result.out);
    EXPECT_NE(result.out.find("  ok       load a copy of the master store and read everything in "
                              "it: a copy of\n    C:\\IVI\\IviConfigurationStore.xml: 2 "
                              "Published APIs, 2 software modules, 5\n    data components read\n"),
              std::string::npos);
    EXPECT_FALSE(result.logExists);
    // Throwaway copies only: the master and its folder are as they were.
    EXPECT_EQ(readFile(master()), masterBefore);
    EXPECT_FALSE(fs::exists(station.host(backupFolderPath)));
}

TEST_F(StoreToolCheckTest, TheSameAsJson)
{
    RunResult result = store({"check", "--json"});
    EXPECT_EQ(result.exitStatus, 0);
    Json document = jsonOf(result);
    Json library = {{"loaded", true}, {"path", libraryFile(StationLibrary::standard)}};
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
    EXPECT_EQ(document["steps"].size(), 11u);
    for (const Json &step : document["steps"])
        EXPECT_EQ(step["status"], "ok") << step.dump();
    EXPECT_EQ(document["steps"][0]["detail"],
              "a copy of " + masterStorePath +
                  ": 2 Published APIs, 2 software modules, 5 data components read");
    EXPECT_EQ(
        document["verdict"],
        Json({{"passed", true}, {"problems", Json::array()}, {"stationProblems", Json::array()}}));
    EXPECT_EQ(document.contains("station"), stationTarget() == StationTarget::wine);
}

TEST_F(StoreToolCheckTest, WithoutTheRealValueSetterTheStepAndTheVerdictSaySo)
{
    station.library = StationLibrary::withoutRealValueSetter;
    RunResult result = store({"check"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(withOpenCodePages(result.out),
              wrappedAt80("Configuration server library:\n  " +
                          libraryFile(StationLibrary::withoutRealValueSetter) + "\n" +
                          fileVersionLine() + entryPointLines(false) + stationLines() +
                          stepLines(masterCopyStep, false) +
                          "\nVerdict: the library does not behave as kestrum relies on: it lacks " +
                          realSetter + ".\n"));
    EXPECT_EQ(result.err, "kestrum-store: the library does not behave as kestrum relies on (see "
                          "the verdict)\n");
    expectFitsEightyColumns(result.out);
    Json document = jsonOf(store({"check", "--json"}));
    EXPECT_EQ(document["verdict"], Json({{"passed", false},
                                         {"problems", {std::string("it lacks ") + realSetter}},
                                         {"stationProblems", Json::array()}}));
    // The other subcommands need no real-value setter.
    EXPECT_EQ(store({"list"}).exitStatus, 0);
}

TEST_F(StoreToolCheckTest, WithoutAMasterStoreItsStepIsSkipped)
{
    fs::remove(master());
    RunResult result = store({"check"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(
        withOpenCodePages(result.out),
        wrappedAt80("Configuration server library:\n  " + libraryFile(StationLibrary::standard) +
                    "\n" + fileVersionLine() + entryPointLines(true) + stationLines() +
                    stepLines("skipped  load a copy of the master store and read everything in "
                              "it: no master store at " +
                                  masterStorePath,
                              true) +
                    passed));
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
    EXPECT_EQ(firstTwoLines(result.out),
              "Configuration server library:\n  " +
                  (station.root / "runtime-library" / "libIviConfigServerCAPI.so.1").string());
    EXPECT_TRUE(result.out.ends_with(passed));
}

// A run of a copy of a program on the station, without LD_LIBRARY_PATH.
RunResult runCopy(const Station &station, const fs::path &copy,
                  const std::vector<std::string> &arguments)
{
    ProgramRun program;
    program.arguments = {copy.string()};
    program.arguments.insert(program.arguments.end(), arguments.begin(), arguments.end());
    program.environment = inheritedEnvironment({"IVI_", "IVICONFIG_", "LD_LIBRARY_PATH="});
    program.environment.push_back("IVI_REGISTRY_ROOT=" + (station.root / "registry").string());
    program.environment.push_back("IVI_DRIVE_ROOT=" + (station.root / "drives").string());
    program.folder = station.work;
    program.out = station.root / "copy-out.txt";
    program.err = station.root / "copy-err.txt";
    RunResult result;
    result.exitStatus = runProgram(program);
    result.out = readFile(program.out);
    result.err = readFile(program.err);
    return result;
}

// kestrum-store alone in a folder of its own, where nothing finds the library: check says so,
// and every subcommand that needs the library fails with one line; prune needs none.
TEST_F(StoreToolCheckTest, WithoutTheLibraryEverySubcommandSaysSo)
{
    if (stationTarget() == StationTarget::wine)
        GTEST_SKIP() << "the POSIX loader's search";
    for (const char *folder : {"/lib", "/usr/lib", "/usr/local/lib", "/lib/x86_64-linux-gnu",
                               "/usr/lib/x86_64-linux-gnu", "/usr/local/lib/x86_64-linux-gnu"})
        if (fs::exists(fs::path(folder) / "libIviConfigServerCAPI.so.1"))
            GTEST_SKIP() << "the machine has the library installed in " << folder;
    fs::path alone = station.root / "alone" / "kestrum-store";
    fs::create_directories(alone.parent_path());
    fs::copy_file(KESTRUM_STORE_EXECUTABLE, alone);
    auto run = [&](const std::vector<std::string> &arguments) {
        return runCopy(station, alone, arguments);
    };
    const std::string reason =
        "libIviConfigServerCAPI.so.1: cannot open shared object file: No such file or directory";
    RunResult checked = run({"check"});
    EXPECT_EQ(checked.exitStatus, 1);
    EXPECT_EQ(checked.out,
              wrappedAt80("Configuration server library: not loaded\n\nVerdict: the library does "
                          "not behave as kestrum relies on: the library "
                          "libIviConfigServerCAPI.so.1 cannot be loaded: " +
                          reason + ".\n"));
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

// The runs' own temporary folder, to see that check leaves nothing in it.
fs::path giveRunsATemporaryFolder(Station &station)
{
    fs::path temporary = station.root / "temporary";
    fs::create_directories(temporary);
    station.environment.push_back("TMPDIR=" + temporary.string());
    return temporary;
}

bool isEmptyFolder(const fs::path &folder)
{
    return fs::is_directory(folder) && fs::is_empty(folder);
}

// A library without an entry point that steps need: check names it, skips every step that
// needs it (never calling it), runs the others, removes its throwaway folder and fails.
TEST_F(StoreToolCheckTest, ALibraryWithoutAnEntryPointTheStepsNeedIsNamedAndNeverCalled)
{
    if (stationTarget() == StationTarget::wine)
        GTEST_SKIP() << "the libraries without an entry point are POSIX builds";
    fs::path temporary = giveRunsATemporaryFolder(station);
    const struct {
        const char *left;
        std::string steps;
    } cases[] = {
        // Only what closes a configuration: every step that loads a store needs it.
        {"IviConfig_Close", "mooooooommm"},
        // Released after nearly every call: only the steps that keep no handle run.
        {"IviConfig_DisposeHandle", "momommeommm"},
        // Read in every store a step loads, and called with handle 0 at the end.
        {"IviConfig_GetSoftwareModuleCount", "mooooooommm"},
    };
    for (const auto &[left, steps] : cases) {
        SCOPED_TRACE(left);
        std::string name = std::string(left).substr(std::string("IviConfig_").size());
        fs::path folder = fs::path(KESTRUM_LIBRARIES_LEFT_OUT_DIR) / ("without-" + name);
        station.libraryPath = folder.string();
        RunResult result = store({"check"});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out,
                  wrappedAt80("Configuration server library:\n  " +
                              (folder / "libIviConfigServerCAPI.so.1").string() + "\n" +
                              entryPointLinesWithout(left) + stepLinesOf(steps, left) +
                              "\nVerdict: the library does not behave as kestrum relies on: "
                              "it lacks " +
                              left + ".\n"));
        EXPECT_EQ(result.err, "kestrum-store: the library does not behave as kestrum relies on "
                              "(see the verdict)\n");
        EXPECT_TRUE(isEmptyFolder(temporary));
    }
}

// What keeps check from being done that is the station's, not the library's: a master store
// the library cannot load, a temporary folder that cannot be used, a master larger than the
// library loads (never copied). The verdict says so and does not blame the library.
TEST_F(StoreToolCheckTest, AFaultOfTheStationIsNotBlamedOnTheLibrary)
{
    if (stationTarget() == StationTarget::wine)
        GTEST_SKIP() << "the POSIX temporary folder";
    const std::string notInFull = "\nVerdict: the library could not be checked in full, for a "
                                  "fault of the station's, not the library's: ";
    const std::string masterStep = "FAILED   " + std::string(stepNames[0]) + ": ";
    fs::path temporary = giveRunsATemporaryFolder(station);
    std::string malformed = "the master store " + masterStorePath +
                            " cannot be loaded (IviConfig_Deserialize: '" + temporary.string() +
                            "/kestrum-store-check-XXXXXX/master-copy.xml' line 1, column 26: end "
                            "tag 'ConfigurationStore' does not match the open start tag): "
                            "kestrum cannot work on it either";
    std::string tooLarge = "the master store " + masterStorePath +
                           " holds 1610612736 bytes, more than the 1073741824 (1 GiB) the "
                           "library loads: the station's store is too large for kestrum too";
    std::string notAFile = "the master store " + masterStorePath +
                           " is not a file (a folder, a FIFO or a device): kestrum cannot work on "
                           "it either";
    std::string noFolder = "the temporary folder " + (station.root / "gone").string() +
                           " cannot be used: No such file or directory";
    const struct {
        const char *what;
        std::function<void()> arrange;
        std::string steps;
        std::string problem;
    } cases[] = {
        {"malformed master",
         [&] { writeFile(master(), "<ConfigurationStore><x></ConfigurationStore>\n"); },
         stepLinesOf(allStepsOk, nullptr, {{0, masterStep + malformed}}), malformed},
        // Sparse: 1.5 GiB that take no room, and that the check must not copy.
        {"too large master", [&] { fs::resize_file(master(), 1536ull << 20); },
         stepLinesOf(allStepsOk, nullptr, {{0, masterStep + tooLarge}}), tooLarge},
        // The library loads the file a link names: the limit is that file's.
        {"master linked to a too large file",
         [&] {
             fs::path large = station.root / "large-store.xml";
             fs::rename(master(), large);
             fs::resize_file(large, 1536ull << 20);
             fs::create_symlink(large, master());
         },
         stepLinesOf(allStepsOk, nullptr, {{0, masterStep + tooLarge}}), tooLarge},
        // Never opened, so never waited on.
        {"FIFO master",
         [&] {
             fs::remove(master());
             ASSERT_EQ(mkfifo(master().c_str(), 0600), 0);
         },
         stepLinesOf(allStepsOk, nullptr, {{0, masterStep + notAFile}}), notAFile},
        {"no temporary folder",
         [&] { station.environment.back() = "TMPDIR=" + (station.root / "gone").string(); },
         "\nSteps:\n  FAILED   make a throwaway folder: " + noFolder + "\n", noFolder},
    };
    // A wrapper such as valgrind needs the temporary folder itself, before the tool starts.
    const bool wrapped = std::getenv("KESTRUM_TEST_WRAPPER") != nullptr;
    for (const auto &[what, arrange, steps, problem] : cases) {
        SCOPED_TRACE(what);
        if (wrapped && std::string(what) == "no temporary folder")
            continue;
        fs::remove(master());
        installMaster(stationStore());
        arrange();
        RunResult result = store({"check"});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(std::regex_replace(result.out, std::regex("kestrum-store-check-[A-Za-z0-9]{6}"),
                                     "kestrum-store-check-XXXXXX"),
                  wrappedAt80("Configuration server library:\n  " +
                              libraryFile(StationLibrary::standard) + "\n" + entryPointLines(true) +
                              steps + notInFull + problem + ".\n"));
        EXPECT_EQ(result.err,
                  "kestrum-store: the library could not be checked in full (see the verdict)\n");
        Json verdict = jsonOf(store({"check", "--json"}))["verdict"];
        EXPECT_EQ(verdict["passed"], false);
        EXPECT_EQ(verdict["problems"], Json::array());
        EXPECT_EQ(verdict["stationProblems"].size(), 1u);
        EXPECT_TRUE(isEmptyFolder(temporary));
    }
}

// A 32-bit library whose entry points are __cdecl would corrupt kestrum's stack at the first call:
// check names it as such, from one call of IviConfig_GetError, before any store call. The
// project's own library, __stdcall, passes the same look.
TEST_F(StoreToolCheckTest, ALibraryOfTheOtherCallingConventionIsNamedBeforeAnyStoreCall)
{
    if (std::getenv("KESTRUM_TEST_CDECL_STORE_EXECUTABLE") == nullptr)
        GTEST_SKIP() << "the x86 build's __cdecl library (scripts/test-windows.sh x86)";
    RunResult stdcallRun = store({"check"});
    EXPECT_EQ(stdcallRun.exitStatus, 0) << stdcallRun.out;
    EXPECT_NE(stdcallRun.out.find("Calling convention: IviConfig_GetError leaves the stack as "
                                  "__stdcall does\n\nSteps:\n"),
              std::string::npos)
        << stdcallRun.out;

    station.library = StationLibrary::cdeclEntryPoints;
    std::string masterBefore = readFile(master());
    RunResult cdeclRun = store({"check"});
    EXPECT_EQ(cdeclRun.exitStatus, 1);
    // The verdict is wrapped at 80 columns; it is read whole.
    std::string cdeclOut = std::regex_replace(cdeclRun.out, std::regex("\n {2,}"), " ");
    EXPECT_TRUE(std::regex_search(
        cdeclOut,
        std::regex("\nCalling convention: IviConfig_GetError left 8 bytes on the stack: not "
                   "__stdcall\n\nVerdict: the library does not behave as kestrum relies on: the "
                   "configuration server library [^\n]*IviConfigServerCAPI.dll does not call as "
                   "__stdcall does: IviConfig_GetError left 8 bytes on the stack, which would "
                   "crash kestrum\\.\n$")))
        << cdeclRun.out;
    EXPECT_EQ(cdeclRun.out.find("Steps:"), std::string::npos);
    EXPECT_EQ(readFile(master()), masterBefore);
}

// A temporary folder that fills up is the station's: a save there fails as any file would. The
// folder is a small file system, full, in a mount namespace of the run's own.
TEST_F(StoreToolCheckTest, AFullTemporaryFolderIsNotBlamedOnTheLibrary)
{
    if (stationTarget() == StationTarget::wine || std::getenv("KESTRUM_TEST_WRAPPER") != nullptr)
        GTEST_SKIP() << "the POSIX build's own runs, in a mount namespace";
    if (std::system("unshare -Urm true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "this machine gives no user a mount namespace of its own";
    fs::path temporary = giveRunsATemporaryFolder(station);
    fs::path wrapper = station.root / "full-temporary-folder.sh";
    writeFile(wrapper, "#!/bin/sh\n"
                       "mount -t tmpfs -o size=64k,mode=0700 tmpfs \"$TMPDIR\" || exit 99\n"
                       "head -c 1048576 /dev/zero >\"$TMPDIR/filler\" 2>/dev/null\n"
                       "exec \"$@\"\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    ASSERT_EQ(setenv("KESTRUM_TEST_WRAPPER", ("unshare -Urm " + wrapper.string()).c_str(), 1), 0);
    fs::remove(master());
    RunResult result = store({"check"});
    unsetenv("KESTRUM_TEST_WRAPPER");
    // Check's lines are wrapped at 80 columns; the lines this test reads are taken whole.
    std::string out = std::regex_replace(std::regex_replace(result.out, std::regex("\n {2,}"), " "),
                                         std::regex("kestrum-store-check-[A-Za-z0-9]{6}"),
                                         "kestrum-store-check-XXXXXX");
    std::string saveFailure =
        "IviConfig_Serialize: [^\n]*; the temporary folder " +
        std::regex_replace(temporary.string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), "\\$&") +
        "/kestrum-store-check-XXXXXX cannot take a file of 65536 bytes either \\(No space left "
        "on device\\)";
    EXPECT_TRUE(std::regex_search(out, std::regex("FAILED   save the new store: " + saveFailure)))
        << out;
    EXPECT_TRUE(std::regex_search(
        out, std::regex("\nVerdict: the library could not be checked in full, for a fault of "
                        "the station's, not the library's: " +
                        saveFailure + "\\.\n$")))
        << out;
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              "kestrum-store: the library could not be checked in full (see the verdict)\n");
}

// The transcript of a check that refused its temporary folder: the one failed step and the
// verdict both give the reason.
std::string refusedFolderTranscript(const std::string &reason)
{
    return wrappedAt80("Configuration server library:\n  " + libraryFile(StationLibrary::standard) +
                       "\n" + entryPointLines(true) +
                       "\nSteps:\n  FAILED   make a throwaway folder: " + reason +
                       "\n\nVerdict: the library could not be checked in full, for a fault of "
                       "the station's, not the library's: " +
                       reason + ".\n");
}

// The folder at fault is named by its path with every link resolved.
std::string refusal(const fs::path &temporary, const fs::path &faulty, const std::string &why)
{
    return "the temporary folder " + temporary.string() +
           " is refused, for another user could change it: " +
           fs::weakly_canonical(faulty).string() + " " + why + "; check writes nothing there";
}

// Lets user 65534 write in the folder by its access control list alone; false where the file
// system keeps no such lists.
bool letAnotherUserWriteByList(const fs::path &folder)
{
    acl_t list = acl_from_text("u::rwx,u:65534:rwx,g::r-x,m::rwx,o::r-x");
    bool set = list != nullptr && acl_set_file(folder.c_str(), ACL_TYPE_ACCESS, list) == 0;
    if (list != nullptr)
        acl_free(list);
    return set;
}

// A temporary folder in which another user could rename check's folder and put one of theirs in
// its place, or above which another user could do so, is refused before anything is written: the
// master store is untouched and the temporary folder stays empty. A sticky folder open to all, as
// /tmp is, is used.
TEST_F(StoreToolCheckTest, ATemporaryFolderAnotherUserCouldChangeIsRefusedBeforeAnyWrite)
{
    if (stationTarget() == StationTarget::wine)
        GTEST_SKIP() << "the POSIX temporary folder";
    const bool root = geteuid() == 0;
    fs::path temporary = giveRunsATemporaryFolder(station);
    fs::path open = station.root / "open";
    fs::path below = open / "temporary";
    const struct {
        const char *what;
        std::function<bool()> arrange; // false: the case cannot be made here
        fs::path runsIn;
        std::string refused; // "" for a folder that is used
    } cases[] = {
        {"writable by all, not sticky", [&] { return chmod(temporary.c_str(), 0777) == 0; },
         temporary,
         refusal(temporary, temporary,
                 "lets others than its owner write in it and is not sticky (mode 0777)")},
        {"writable by its group", [&] { return chmod(temporary.c_str(), 0770) == 0; }, temporary,
         refusal(temporary, temporary,
                 "lets others than its owner write in it and is not sticky (mode 0770)")},
        {"writable by another user by its access control list",
         [&] { return letAnotherUserWriteByList(temporary); }, temporary,
         refusal(temporary, temporary,
                 "lets others than its owner write in it and is not sticky (mode 0775)")},
        {"a folder above it writable by all",
         [&] {
             fs::create_directories(below);
             return chmod(open.c_str(), 0777) == 0;
         },
         below,
         refusal(below, open,
                 "lets others than its owner write in it and is not sticky (mode 0777)")},
        {"owned by another user",
         [&] { return root && chown(temporary.c_str(), 65534, 65534) == 0; }, temporary,
         refusal(temporary, temporary, "belongs to user 65534")},
        {"sticky and writable by all, as /tmp",
         [&] { return chmod(temporary.c_str(), 01777) == 0; }, temporary, ""},
    };
    const std::string masterBefore = readFile(master());
    for (const auto &[what, arrange, runsIn, refused] : cases) {
        SCOPED_TRACE(what);
        fs::remove_all(temporary);
        fs::remove_all(open);
        fs::create_directories(temporary);
        if (!arrange())
            continue;
        station.environment.back() = "TMPDIR=" + runsIn.string();
        RunResult result = store({"check"});
        EXPECT_EQ(readFile(master()), masterBefore);
        EXPECT_TRUE(isEmptyFolder(runsIn));
        if (refused.empty()) {
            EXPECT_EQ(result.exitStatus, 0) << result.out;
            continue;
        }
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, refusedFolderTranscript(refused));
        EXPECT_EQ(result.err,
                  "kestrum-store: the library could not be checked in full (see the verdict)\n");
    }
}

std::string regexQuoted(const std::string &text)
{
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), "\\$&");
}

// Another program's moves: each new folder of check's in the temporary folder renamed aside, and
// a folder of the same name put in its place, holding new-store.xml, a link to the master store.
struct FolderSwaps {
    std::set<std::string> planted;
    int swapped = 0;
};

// Swaps every new folder of check's as soon as it sees one, until told to stop.
void swapCheckFolders(const fs::path &temporary, const fs::path &master,
                      const std::atomic<bool> &stop, FolderSwaps &swaps)
{
    while (!stop) {
        DIR *listing = opendir(temporary.c_str());
        if (listing == nullptr)
            return;
        while (const dirent *entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (!name.starts_with("kestrum-store-check-") || swaps.planted.contains(name))
                continue;
            fs::path made = temporary / name;
            fs::path aside = temporary / ("aside-" + std::to_string(swaps.swapped));
            if (rename(made.c_str(), aside.c_str()) != 0 || mkdir(made.c_str(), 0755) != 0 ||
                symlink(master.c_str(), (made / "new-store.xml").c_str()) != 0)
                continue;
            swaps.planted.insert(name);
            ++swaps.swapped;
        }
        closedir(listing);
    }
}

// What check ends with while another program swaps its folder: the verdict that all passed, done
// in its own folder, or the refusal of the swapped folder.
bool endedSafely(const RunResult &result, const fs::path &temporary)
{
    std::string out = std::regex_replace(result.out, std::regex("\n {2,}"), " ");
    std::string swapped = "the throwaway folder " + regexQuoted(temporary.string()) +
                          "/kestrum-store-check-[A-Za-z0-9]{6} is no longer the one check made "
                          "\\(another program moved or replaced it\\): nothing more is written "
                          "there";
    // Or, in the moment between making its folder and opening it, check opened this user's
    // planted folder, and then refuses the link in it.
    std::string planted = regexQuoted(temporary.string()) +
                          "/kestrum-store-check-[A-Za-z0-9]{6}/new-store.xml is a link, a folder "
                          "or a reparse point that check did not make: nothing is written through "
                          "it";
    std::string fault = "(" + swapped + "|" + planted + ")";
    bool refused = std::regex_search(
        out, std::regex("\nVerdict: the library could not be checked in full, for a fault of the "
                        "station's, not the library's: " +
                        fault + "(; " + fault + ")*\\.\n$"));
    return (result.exitStatus == 0 && out.ends_with(passed)) || (result.exitStatus == 1 && refused);
}

// Another program that renames check's new folder aside and puts one of its own in its place,
// with a link to the master store, never has check write the master: check works in the folder
// it made and holds, and refuses one that is no longer where it made it. Raced by this user (a
// thread), and, where the test runs as root, by another user who owns the temporary folder,
// which check then refuses before it makes anything.
TEST_F(StoreToolCheckTest, AFolderSwappedDuringCheckNeverLeadsItsSavesToTheMaster)
{
    if (stationTarget() == StationTarget::wine || std::getenv("KESTRUM_TEST_WRAPPER") != nullptr)
        GTEST_SKIP() << "the POSIX build's own runs, raced at full speed";
    fs::path temporary = giveRunsATemporaryFolder(station);
    const std::string masterBefore = readFile(master());
    const int tries = 5;
    FolderSwaps swaps;
    for (int attempt = 0; attempt < tries; ++attempt) {
        std::atomic<bool> stop = false;
        std::thread racer([&] { swapCheckFolders(temporary, master(), stop, swaps); });
        RunResult result = store({"check"});
        stop = true;
        racer.join();
        EXPECT_EQ(readFile(master()), masterBefore);
        EXPECT_TRUE(endedSafely(result, temporary)) << result.out;
    }
    std::cout << "folders swapped during " << tries << " checks: " << swaps.swapped << "\n";
    if (geteuid() != 0)
        return;
    openStationToOthers(station);
    setOwner(temporary, 65534, 65534, 0755);
    int racer = fork();
    ASSERT_GE(racer, 0);
    if (racer == 0) {
        std::atomic<bool> never = false;
        FolderSwaps othersSwaps;
        if (setgid(65534) == 0 && setuid(65534) == 0)
            swapCheckFolders(temporary, master(), never, othersSwaps);
        _exit(0);
    }
    RunResult result = store({"check"});
    kill(racer, SIGKILL);
    waitpid(racer, nullptr, 0);
    EXPECT_EQ(readFile(master()), masterBefore);
    EXPECT_EQ(result.out,
              refusedFolderTranscript(refusal(temporary, temporary, "belongs to user 65534")));
}

// A file that the loader passes over when it looks for a 64-bit library: the header of a 32-bit
// shared object for the 386, as a multiarch machine or a 32-bit driver kit has them (a page, as
// the loader reads one before it looks at the header).
void writeThirtyTwoBitLibrary(const fs::path &file)
{
    std::string header(4096, '\0');
    const unsigned char ident[] = {0x7f, 'E', 'L', 'F', 1 /* 32-bit */, 1 /* LSB */, 1};
    std::copy(std::begin(ident), std::end(ident), header.begin());
    header[16] = 3;  // e_type: a shared object
    header[18] = 3;  // e_machine: 386
    header[20] = 1;  // e_version
    header[40] = 52; // e_ehsize
    fs::create_directories(file.parent_path());
    writeFile(file, header);
}

// The file the loader gives kestrum for the library, with LD_LIBRARY_PATH set to `path` (unset
// when empty): as ldd says, through the loader's own trace of kestrum's start; "not found" when
// the loader finds none.
std::string libraryKestrumLoads(const Station &station, const std::string &path,
                                const fs::path &kestrum = KESTRUM_EXECUTABLE)
{
    ProgramRun program;
    program.arguments = {kestrum.string()};
    program.environment = inheritedEnvironment({"IVI_", "IVICONFIG_", "LD_LIBRARY_PATH="});
    if (!path.empty())
        program.environment.push_back("LD_LIBRARY_PATH=" + path);
    program.environment.push_back("LD_TRACE_LOADED_OBJECTS=1");
    program.folder = station.work;
    program.out = station.root / "trace-out.txt";
    program.err = station.root / "trace-err.txt";
    runProgram(program);
    std::smatch found;
    std::string trace = readFile(program.out);
    if (!std::regex_search(trace, found,
                           std::regex("libIviConfigServerCAPI\\.so\\.1 => (not found|\\S+)")))
        return "not in the trace: " + trace;
    return found[1];
}

// check reports the very file that kestrum loads: kestrum-store lets the loader find the
// library as it does for kestrum, LD_LIBRARY_PATH before the run path, a file of another word
// size passed over.
TEST_F(StoreToolCheckTest, CheckReportsTheLibraryFileThatKestrumLoads)
{
    if (stationTarget() == StationTarget::wine)
        GTEST_SKIP() << "the POSIX loader's search";
    fs::path thirtyTwoBit = station.root / "lib32";
    writeThirtyTwoBitLibrary(thirtyTwoBit / "libIviConfigServerCAPI.so.1");
    const std::string beside = libraryFile(StationLibrary::standard);
    const std::string withoutSetter = libraryFile(StationLibrary::withoutRealValueSetter);
    const struct {
        std::string path; // LD_LIBRARY_PATH
        std::string library;
    } cases[] = {
        {"", beside}, // the programs' run path
        {KESTRUM_LIBRARY_WITHOUT_REAL_SETTER_DIR, withoutSetter},
        {thirtyTwoBit.string(), beside},
        {thirtyTwoBit.string() + ":" + KESTRUM_LIBRARY_WITHOUT_REAL_SETTER_DIR, withoutSetter},
    };
    for (const auto &[path, library] : cases) {
        SCOPED_TRACE(path);
        station.libraryPath = path;
        // An empty path: the station's runs have no LD_LIBRARY_PATH at all, as kestrum's here.
        ASSERT_EQ(libraryKestrumLoads(station, path), library);
        RunResult result = store({"check"});
        EXPECT_EQ(firstTwoLines(result.out), "Configuration server library:\n  " + library);
        EXPECT_EQ(result.exitStatus, library == beside ? 0 : 1);
    }
}

// Installed as `cmake --install` puts them, the programs finding the library through their run
// path relative to their folder: check reports the file that the installed kestrum loads.
TEST_F(StoreToolCheckTest, InstalledCheckReportsTheLibraryThatInstalledKestrumLoads)
{
    if (stationTarget() == StationTarget::wine)
        GTEST_SKIP() << "the POSIX loader's search";
    fs::path prefix = station.root / "installed";
    ProgramRun install;
    install.arguments = {KESTRUM_CMAKE_COMMAND, "--install", KESTRUM_BUILD_DIR, "--prefix",
                         prefix.string()};
    install.environment = inheritedEnvironment({"DESTDIR="});
    install.folder = station.work;
    install.out = station.root / "install-out.txt";
    install.err = station.root / "install-err.txt";
    ASSERT_EQ(runProgram(install), 0) << readFile(install.err);
    fs::path bin = prefix / KESTRUM_INSTALL_BINDIR;
    std::string library =
        (prefix / KESTRUM_INSTALL_LIBDIR / "libIviConfigServerCAPI.so.1").string();
    std::string loaded = libraryKestrumLoads(station, "", bin / "kestrum");
    if (loaded == "not found")
        GTEST_SKIP() << "this build installs into the system's folders, without a run path";
    // The loader names it through the run path, as "bin/../lib/...".
    EXPECT_EQ(fs::path(loaded).lexically_normal().string(), library);
    RunResult result = runCopy(station, bin / "kestrum-store", {"check"});
    EXPECT_EQ(firstTwoLines(result.out), "Configuration server library:\n  " + loaded);
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
}

} // namespace
