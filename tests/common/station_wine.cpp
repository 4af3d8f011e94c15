// The Wine station: kestrum.exe under Wine, on the real Win32 registry, path, file and console
// functions as Wine provides them. The prefix is shared by all stations of the run: a station
// starts by clearing what an earlier one left on the prefix's C: drive, and the key that an
// earlier one left in the registry is gone before the station's first run.
#include "station_process.h"
#include "station_targets.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace wine_station
{

namespace
{

const char *const masterStoreKey = "HKLM\\SOFTWARE\\IVI\\ConfigurationServer";
// The key that holds everything the tests put into the registry.
const char *const testedKey = "HKLM\\SOFTWARE\\IVI";

// What a fresh prefix holds at the top of its C: drive; anything else there is a test's.
const std::set<std::string> wineDriveEntries = {"Program Files", "Program Files (x86)",
                                                "ProgramData", "users", "windows"};
// The tool's default store folder, inside one of Wine's own folders.
const char *const defaultStoreFolder = "ProgramData/IVI Foundation";

// Whether the tested key may still hold what an earlier station put there. Each `wine reg` takes
// a noticeable part of a second, so the key is deleted only when a run would see it: most
// stations set the value anyway, which replaces the earlier one.
bool registryMayHoldEarlierKey = true;

fs::path requiredPath(const char *variable)
{
    const char *value = std::getenv(variable);
    if (value == nullptr || value[0] == '\0') {
        ADD_FAILURE() << variable << " must be set for a test run under Wine";
        return {};
    }
    return value;
}

fs::path prefix()
{
    static const fs::path folder = requiredPath("WINEPREFIX");
    return folder;
}

fs::path driveC()
{
    return prefix() / "drive_c";
}

// kestrum.exe beside the project's library; for fault settings, beside its fault-injecting
// build when the run has one; for a station that asks for it, beside its build without the
// real-value setter. kestrum-store.exe lies beside each kestrum.exe.
fs::path kestrumFor(const Station &station, const FaultSettings &faults)
{
    if (faults.empty() && station.library == StationLibrary::withoutRealValueSetter)
        return requiredPath("KESTRUM_TEST_WITHOUT_REAL_SETTER_EXECUTABLE");
    if (faults.empty())
        return requiredPath("KESTRUM_TEST_EXECUTABLE");
    if (std::getenv("KESTRUM_TEST_FAULT_EXECUTABLE") == nullptr) {
        ADD_FAILURE() << "this test needs the fault-injecting library, which this Wine run lacks";
        return {};
    }
    return requiredPath("KESTRUM_TEST_FAULT_EXECUTABLE");
}

fs::path executableFor(const Station &station, Program program, const FaultSettings &faults)
{
    if (faults.empty() && station.library == StationLibrary::cdeclEntryPoints)
        return requiredPath("KESTRUM_TEST_CDECL_STORE_EXECUTABLE");
    fs::path kestrum = kestrumFor(station, faults);
    if (program == Program::kestrum || kestrum.empty())
        return kestrum;
    return kestrum.parent_path() / "kestrum-store.exe";
}

// The exit statuses of the tool: 0 or -1 (255), and 3 where the fault-injecting library was told
// to end the run as a crash would (IVICONFIG_ABORT_AT); of kestrum-store 0, 1 and 2.
bool isToolStatus(Program program, int status, const FaultSettings &faults)
{
    if (status == 0 || status == (program == Program::kestrum ? 255 : 1) ||
        (program == Program::kestrumStore && status == 2))
        return true;
    for (const auto &[name, value] : faults)
        if (name == "IVICONFIG_ABORT_AT")
            return status == 3;
    return false;
}

// The words of a command in an environment variable, separated by blanks; `otherwise` when the
// variable is not set.
std::vector<std::string> commandOfVariable(const char *variable, const std::string &otherwise)
{
    const char *value = std::getenv(variable);
    std::istringstream words(value != nullptr && value[0] != '\0' ? value : otherwise);
    std::vector<std::string> command;
    for (std::string word; words >> word;)
        command.push_back(word);
    return command;
}

// The 64-bit Wine loader, never plain `wine`, which is the 32-bit loader wherever wine32 is
// installed. Debian keeps it out of the PATH.
std::string wine64Loader()
{
    const char *debianLoader = "/usr/lib/wine/wine64";
    return fs::exists(debianLoader) ? debianLoader : "wine64";
}

// The Wine loader that runs the build under test: the 64-bit one, or the command that
// KESTRUM_TEST_WINE_LOADER names, such as qemu-i386-static in front of a 32-bit loader for the
// x86 build.
std::vector<std::string> toolLoader()
{
    return commandOfVariable("KESTRUM_TEST_WINE_LOADER", wine64Loader());
}

// The registry view that the build under test reads, as `reg` names it: "64" for the x64 build,
// "32" (WOW6432Node) for the x86 build (KESTRUM_TEST_REGISTRY_VIEW).
std::string registryView()
{
    const char *view = std::getenv("KESTRUM_TEST_REGISTRY_VIEW");
    return view != nullptr && view[0] != '\0' ? view : "64";
}

} // namespace

std::vector<std::string> wineEnvironment(const FaultSettings &faults)
{
    // Wine takes the Windows locale, and with it the ANSI code page, from the Linux locale:
    // C.UTF-8, on every Debian machine, is English (United States) with the ANSI code page 1252,
    // whatever the machine's own locale, and file names reach Linux in UTF-8.
    std::vector<std::string> environment = inheritedEnvironment(
        {"IVICONFIG_", "WINEDEBUG=", "WINEPREFIX=", "LANG=", "LANGUAGE=", "LC_"});
    environment.push_back("WINEPREFIX=" + prefix().string());
    environment.push_back("WINEDEBUG=-all");
    environment.push_back("LC_ALL=C.UTF-8");
    for (const auto &[name, value] : faults)
        environment.push_back(name + "=" + value);
    return environment;
}

std::vector<std::string> windowsCommand(const std::vector<std::string> &arguments)
{
    std::vector<std::string> command = toolLoader();
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

namespace
{

// Runs Wine's own "reg" command, the 64-bit one, in the registry view of the build under test;
// answers its exit status.
int runReg(const Station &station, const std::vector<std::string> &arguments)
{
    if (prefix().empty())
        return -1;
    ProgramRun program;
    program.arguments = {wine64Loader(), "reg"};
    program.arguments.insert(program.arguments.end(), arguments.begin(), arguments.end());
    program.arguments.push_back("/reg:" + registryView());
    program.environment = wineEnvironment({});
    program.folder = station.root;
    program.out = station.root / "reg-stdout.txt";
    program.err = station.root / "reg-stderr.txt";
    return runProgram(program);
}

void expectReg(const Station &station, const std::vector<std::string> &arguments)
{
    if (runReg(station, arguments) != 0)
        ADD_FAILURE() << "wine reg " << testing::PrintToString(arguments)
                      << " failed: " << readFile(station.root / "reg-stdout.txt")
                      << readFile(station.root / "reg-stderr.txt");
}

void clearTestFiles()
{
    if (prefix().empty())
        return;
    std::error_code ignored;
    for (const fs::directory_entry &entry : fs::directory_iterator(driveC(), ignored))
        if (!wineDriveEntries.contains(entry.path().filename().string()))
            fs::remove_all(entry.path(), ignored);
    fs::remove_all(driveC() / defaultStoreFolder, ignored);
}

// Text-mode output on Windows ends every line with CR LF; answers the text with "\n" alone.
std::string fromTextMode(const std::string &text, const char *stream, bool checked = true)
{
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        if (checked && text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            ADD_FAILURE() << stream << ": a line break without CR at byte " << i << " of\n" << text;
            return text;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        lines += text[i];
    }
    return lines;
}

} // namespace

void prepare(Station &)
{
    clearTestFiles();
    registryMayHoldEarlierKey = true;
}

fs::path host(const Station &station, const std::string &windowsPath)
{
    std::string path = windowsPath;
    for (char &c : path)
        if (c == '\\')
            c = '/';
    if (path.size() < 2 || path[1] != ':')
        return station.work / path;
    if (std::tolower(path[0]) != 'c')
        ADD_FAILURE() << "the Wine prefix has no drive for " << windowsPath;
    return driveC() / path.substr(path.size() > 2 && path[2] == '/' ? 3 : 2);
}

void setMasterStoreValue(const Station &station, const std::string &value)
{
    expectReg(station, {"add", masterStoreKey, "/v", "MasterStore", "/d", value, "/f"});
    registryMayHoldEarlierKey = false;
}

void setMasterStoreKeyWithoutValue(const Station &station)
{
    expectReg(station, {"add", masterStoreKey, "/f"});
    // Fails harmlessly when there is no value to delete.
    runReg(station, {"delete", masterStoreKey, "/v", "MasterStore", "/f"});
    registryMayHoldEarlierKey = false;
}

void removeMasterStoreKey(const Station &station)
{
    // Fails harmlessly when there is no key to delete.
    runReg(station, {"delete", testedKey, "/f"});
    registryMayHoldEarlierKey = false;
}

namespace
{

// The runs started in the background and not yet finished, by process id.
std::map<int, ProgramRun> startedPrograms;

// The tool's run under Wine, with its outputs in files named after `outputName`; empty when the
// run cannot be made.
std::optional<ProgramRun> toolRun(const Station &station, Program which,
                                  const std::vector<std::string> &arguments,
                                  const FaultSettings &faults, const std::string &outputName)
{
    fs::path executable = executableFor(station, which, faults);
    if (prefix().empty() || executable.empty())
        return std::nullopt;
    if (registryMayHoldEarlierKey)
        removeMasterStoreKey(station);
    ProgramRun program;
    program.arguments = windowsCommand({executable.string()});
    program.arguments.insert(program.arguments.end(), arguments.begin(), arguments.end());
    program.environment = wineEnvironment(faults);
    program.folder = station.work;
    program.out = station.root / ("stdout" + outputName + ".txt");
    program.err = station.root / ("stderr" + outputName + ".txt");
    return program;
}

// Very rarely (about once in a couple of thousand runs) wine fails to start the program and
// ends without a word. kestrum prints its banner before anything else, and kestrum-store always
// writes to one of its outputs, so a run that wrote nothing never ran: such a run is made once
// more, to its end.
int againIfNeverStarted(Program which, const ProgramRun &program, int exitStatus,
                        const FaultSettings &faults)
{
    if (isToolStatus(which, exitStatus, faults) || !readFile(program.out).empty() ||
        (which == Program::kestrumStore && !readFile(program.err).empty()))
        return exitStatus;
    std::fprintf(stderr, "note: wine ended with status %d before the tool started; again\n",
                 exitStatus);
    return runProgram(program);
}

RunResult resultOf(const Station &station, Program which, const ProgramRun &program, int exitStatus,
                   const FaultSettings &faults, bool logChecked)
{
    RunResult result;
    result.exitStatus = exitStatus;
    // Any other status comes from Wine, which says why only here.
    if (!isToolStatus(which, result.exitStatus, faults))
        ADD_FAILURE() << "wine ended with status " << result.exitStatus << "; standard output:\n"
                      << readFile(program.out) << "\nstandard error:\n"
                      << readFile(program.err);
    result.out = fromTextMode(readFile(program.out), "standard output");
    result.err = fromTextMode(readFile(program.err), "standard error");
    fs::path log = station.work / "log.txt";
    result.logExists = fs::is_regular_file(log);
    result.log = fromTextMode(readFile(log), "log.txt", logChecked);
    return result;
}

} // namespace

RunResult run(const Station &station, Program which, const std::vector<std::string> &arguments,
              const FaultSettings &faults)
{
    std::optional<ProgramRun> program = toolRun(station, which, arguments, faults, "");
    if (!program) {
        RunResult result;
        result.exitStatus = -1;
        return result;
    }
    std::string logBefore = readFile(station.work / "log.txt");
    int exitStatus = againIfNeverStarted(which, *program, runProgram(*program), faults);
    // A log that the run left alone is the test's own text, in the test's line ends.
    bool logChanged = readFile(station.work / "log.txt") != logBefore;
    return resultOf(station, which, *program, exitStatus, faults, logChanged);
}

StartedRun start(const Station &station, Program which, const std::vector<std::string> &arguments,
                 const FaultSettings &faults)
{
    static int started = 0;
    std::string number = "-";
    number += std::to_string(++started);
    std::optional<ProgramRun> program = toolRun(station, which, arguments, faults, number);
    if (!program)
        return {};
    int processId = startProgram(*program);
    startedPrograms[processId] = *program;
    return {processId, program->out, program->err, faults, which};
}

RunResult finish(const Station &station, const StartedRun &started)
{
    auto found = startedPrograms.find(started.processId);
    if (found == startedPrograms.end()) {
        ADD_FAILURE() << "no run under Wine was started as process " << started.processId;
        RunResult result;
        result.exitStatus = -1;
        return result;
    }
    ProgramRun program = found->second;
    startedPrograms.erase(found);
    int exitStatus = finishProgram(started.processId, program.arguments[toolLoader().size()]);
    exitStatus = againIfNeverStarted(started.program, program, exitStatus, started.faults);
    return resultOf(station, started.program, program, exitStatus, started.faults, true);
}

void clear(const Station &)
{
    clearTestFiles();
}

std::string pausePrompt()
{
    // Wine's command interpreter: no line break, since no key was read.
    return "Press any key to continue... ";
}

} // namespace wine_station
