// The POSIX station: the POSIX build of the tool, with a registry folder and drive folders of
// the station's own for the stand-ins (docs/posix-platform.md).
#include "station_process.h"
#include "station_targets.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace posix_station
{

namespace
{

// The registry key's folder below the station's root, so that each value of the key is a file in
// it named after the value, as setMasterStoreValue writes MasterStore.
const char *const masterStoreKeyFolder =
    "registry/HKEY_LOCAL_MACHINE/SOFTWARE/IVI/ConfigurationServer";

// A folder of the station's holding the project's library under its versioned name alone.
fs::path versionedLibraryFolder(const Station &station)
{
    // The copy is made only on the first call for a station; later calls find the file and answer
    // the same folder.
    fs::path folder = station.root / "runtime-library";
    const char *versionedName = "libIviConfigServerCAPI.so.1";
    if (!fs::exists(folder / versionedName)) {
        fs::create_directories(folder);
        // The source is the library beside the built tool, whose folder holds it under this
        // versioned name.
        fs::copy_file(fs::path(KESTRUM_EXECUTABLE).parent_path() / versionedName,
                      folder / versionedName);
    }
    return folder;
}

// A copy of the tool and of its library, in a folder of the station that every user may enter,
// for runs as another user: the build folder may lie where only its owner may go (a home of mode
// 0700). The copy finds its library through LD_LIBRARY_PATH.
fs::path toolForOtherUsers(const Station &station, Program program)
{
    // The tool and kestrum-store share this folder and the one library copy in it.
    fs::path folder = station.root / "tool-for-other-users";
    fs::path executable =
        program == Program::kestrum ? KESTRUM_EXECUTABLE : KESTRUM_STORE_EXECUTABLE;
    fs::path tool = folder / executable.filename();
    // An existing copy is answered as it is, so a station copies each program at most once.
    if (fs::exists(tool))
        return tool;
    // Mode 0755: the owner may do anything, every other user may read and run.
    const fs::perms everyoneMayRun = fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec;
    fs::create_directories(folder);
    // Set after the folder is made, so the mode does not depend on the umask in force.
    fs::permissions(folder, everyoneMayRun);
    const char *library = "libIviConfigServerCAPI.so.1";
    // Checked apart from the tool, as the library may already be there from the other program's
    // first call.
    if (!fs::exists(folder / library)) {
        fs::copy_file(executable.parent_path() / library, folder / library);
        fs::permissions(folder / library, everyoneMayRun);
    }
    fs::copy_file(executable, tool);
    fs::permissions(tool, everyoneMayRun);
    return tool;
}

// Builds the environment of a run; fault settings win over the station's libraryPath, which wins
// over `library`; standard and cdeclEntryPoints add no LD_LIBRARY_PATH and the inherited one is
// left out.
std::vector<std::string> runEnvironment(const Station &station, const FaultSettings &faults)
{
    // Inherited IVI_ and IVICONFIG_ variables and LD_LIBRARY_PATH are dropped, so only the values
    // set below reach the run.
    std::vector<std::string> environment =
        inheritedEnvironment({"IVI_", "IVICONFIG_", "LD_LIBRARY_PATH="});
    // Points the runs at this station's own registry and drives, which is what keeps stations
    // apart.
    environment.push_back("IVI_REGISTRY_ROOT=" + (station.root / "registry").string());
    environment.push_back("IVI_DRIVE_ROOT=" + (station.root / "drives").string());
    if (!faults.empty())
        environment.push_back(std::string("LD_LIBRARY_PATH=") + KESTRUM_FAULT_LIBRARY_DIR);
    else if (!station.libraryPath.empty())
        environment.push_back("LD_LIBRARY_PATH=" + station.libraryPath);
    else if (station.library == StationLibrary::withoutRealValueSetter)
        environment.push_back(std::string("LD_LIBRARY_PATH=") +
                              KESTRUM_LIBRARY_WITHOUT_REAL_SETTER_DIR);
    else if (station.library == StationLibrary::versionedNameOnly)
        environment.push_back("LD_LIBRARY_PATH=" + versionedLibraryFolder(station).string());
    // Each fault setting goes in as NAME=value after the library path.
    for (const auto &[name, value] : faults)
        environment.push_back(name + "=" + value);
    // Station settings come last and replace any earlier variable of the same name, whether
    // inherited or set above.
    for (const std::string &setting : station.environment) {
        // The name keeps its '=': for "TMPDIR=/x" it is "TMPDIR=", so TMPDIRX is not removed.
        std::string name = setting.substr(0, setting.find('=') + 1);
        std::erase_if(environment,
                      [&](const std::string &inherited) { return inherited.rfind(name, 0) == 0; });
        environment.push_back(setting);
    }
    return environment;
}

// The executable's path, also used as the program's name in failure messages.
const char *executableOf(Program program)
{
    return program == Program::kestrum ? KESTRUM_EXECUTABLE : KESTRUM_STORE_EXECUTABLE;
}

// The program's command line. KESTRUM_TEST_WRAPPER, when set, is a command line that every run
// of the programs goes through, such as valgrind's (scripts/memcheck.sh).
std::vector<std::string> toolCommand(Program program, const std::vector<std::string> &arguments)
{
    std::vector<std::string> command;
    const char *wrapper = std::getenv("KESTRUM_TEST_WRAPPER");
    // The wrapper is split at white space with no quoting: "valgrind --quiet" gives two words
    // ahead of the executable.
    std::istringstream words(wrapper == nullptr ? "" : wrapper);
    for (std::string word; words >> word;)
        command.push_back(word);
    command.push_back(executableOf(program));
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// Every run starts from this: its folder is the station's work folder and its environment that of
// runEnvironment.
ProgramRun toolRun(const Station &station, const std::vector<std::string> &arguments,
                   const FaultSettings &faults, Program which = Program::kestrum)
{
    ProgramRun program;
    program.arguments = toolCommand(which, arguments);
    program.environment = runEnvironment(station, faults);
    program.folder = station.work;
    program.inBackgroundOfTerminal = station.inBackgroundOfTerminal;
    return program;
}

// Reads both output files and log.txt from the work folder; logExists is false when log.txt is
// missing or not a regular file.
RunResult resultOf(const Station &station, const fs::path &out, const fs::path &err, int exitStatus)
{
    RunResult result;
    result.exitStatus = exitStatus;
    result.out = readFile(out);
    result.err = readFile(err);
    result.logExists = fs::is_regular_file(station.work / "log.txt");
    result.log = readFile(station.work / "log.txt");
    return result;
}

} // namespace

void prepare(Station &station)
{
    // Only drive C is made here; the registry folder appears once a master store value or key is
    // set.
    fs::create_directories(station.root / "drives" / "c");
}

// Backslashes become slashes, and a drive letter maps, lowered, to a folder under drives:
// "C:\\IVI\\store.xml" lands at root/drives/c/IVI/store.xml, and "C:x" at root/drives/c/x.
fs::path host(const Station &station, const std::string &windowsPath)
{
    std::string path = windowsPath;
    for (char &c : path)
        if (c == '\\')
            c = '/';
    if (path.size() >= 2 && path[1] == ':')
        return station.root / "drives" / std::string(1, static_cast<char>(std::tolower(path[0]))) /
               path.substr(path.size() > 2 && path[2] == '/' ? 3 : 2);
    // A path with no drive letter is taken relative to the work folder.
    return station.work / path;
}

void setMasterStoreValue(const Station &station, const std::string &value)
{
    fs::create_directories(station.root / masterStoreKeyFolder);
    writeFile(station.root / masterStoreKeyFolder / "MasterStore", value);
}

void setMasterStoreKeyWithoutValue(const Station &station)
{
    fs::create_directories(station.root / masterStoreKeyFolder);
    // Leaves the key's folder in place with no MasterStore file in it.
    fs::remove(station.root / masterStoreKeyFolder / "MasterStore");
}

void removeMasterStoreKey(const Station &station)
{
    // Removes the whole registry tree, not only the key's folder.
    fs::remove_all(station.root / "registry");
}

RunResult run(const Station &station, Program which, const std::vector<std::string> &arguments,
              const FaultSettings &faults)
{
    ProgramRun program = toolRun(station, arguments, faults, which);
    // Every foreground run writes the same two files, truncated when each run starts.
    program.out = station.root / "stdout.txt";
    program.err = station.root / "stderr.txt";
    return resultOf(station, program.out, program.err, runProgram(program));
}

RunResult runStoreAtTerminal(const Station &station, const std::vector<std::string> &arguments,
                             const std::string &typed)
{
    ProgramRun program = toolRun(station, arguments, {}, Program::kestrumStore);
    program.typedAtTerminal = typed;
    program.out = station.root / "stdout.txt";
    program.err = station.root / "stderr.txt";
    return resultOf(station, program.out, program.err, runProgram(program));
}

namespace
{

StartedRun startInBackground(const Station &station, ProgramRun program,
                             const FaultSettings &faults, Program which = Program::kestrum)
{
    // A count shared by every station in the process, so each background run gets output files of
    // its own: stdout-1.txt, stdout-2.txt and so on.
    static int started = 0;
    std::string number = std::to_string(++started);
    program.out = station.root / ("stdout-" + number + ".txt");
    program.err = station.root / ("stderr-" + number + ".txt");
    return {startProgram(program), program.out, program.err, faults, which};
}

} // namespace

StartedRun start(const Station &station, Program which, const std::vector<std::string> &arguments,
                 const FaultSettings &faults)
{
    return startInBackground(station, toolRun(station, arguments, faults, which), faults, which);
}

StartedRun startAs(const Station &station, const UserIdentity &user,
                   const std::vector<std::string> &arguments, Program which)
{
    // The environment comes from toolRun, but the arguments are replaced below so that no wrapper
    // runs, and the copy in the station runs in place of the built tool.
    ProgramRun program = toolRun(station, arguments, {}, which);
    fs::path tool = toolForOtherUsers(station, which);
    program.arguments = {tool.string()};
    program.arguments.insert(program.arguments.end(), arguments.begin(), arguments.end());
    // The copy finds its library in its own folder.
    program.environment.push_back("LD_LIBRARY_PATH=" + tool.parent_path().string());
    program.runAs = user;
    return startInBackground(station, program, {}, which);
}

RunResult finish(const Station &station, const StartedRun &started)
{
    // Waits as runProgram does, then reads the run's own output files.
    return resultOf(station, started.out, started.err,
                    finishProgram(started.processId, executableOf(started.program)));
}

RunResult runPipedToHead(const Station &station, const std::vector<std::string> &arguments,
                         int bytes)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make a pipe";
        return {};
    }
    ProgramRun program = toolRun(station, arguments, {});
    program.outputDescriptor = pipeEnds[1];
    int processId = startProgram(program);
    // The parent's write end is closed, so the read below sees end of file once the program's
    // copies close.
    close(pipeEnds[1]);
    std::string head(static_cast<size_t>(bytes), '\0');
    size_t got = 0;
    // Reads until `bytes` bytes have come, or end of file or an error stops it first.
    while (got < head.size()) {
        ssize_t read = ::read(pipeEnds[0], head.data() + got, head.size() - got);
        if (read <= 0)
            break;
        got += static_cast<size_t>(read);
    }
    // Closing the reader now, as head does, makes the program's further writes to the pipe fail.
    close(pipeEnds[0]);
    RunResult result;
    result.exitStatus = finishProgram(processId, KESTRUM_EXECUTABLE);
    result.out = head.substr(0, got);
    result.logExists = fs::is_regular_file(station.work / "log.txt");
    result.log = readFile(station.work / "log.txt");
    return result;
}

HeldOutputRun startStoreWithOutputHeld(const Station &station,
                                       const std::vector<std::string> &arguments)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make a pipe";
        return {};
    }
    // Filled to its capacity in one write while it is empty, the pipe takes no byte more.
    int capacity = fcntl(pipeEnds[1], F_GETPIPE_SZ);
    // With no capacity known the filling is empty and the test fails.
    std::string filling(static_cast<size_t>(capacity > 0 ? capacity : 0), '.');
    if (capacity <= 0 || write(pipeEnds[1], filling.data(), filling.size()) != capacity)
        ADD_FAILURE() << "cannot fill the pipe";
    ProgramRun program = toolRun(station, arguments, {}, Program::kestrumStore);
    program.outputDescriptor = pipeEnds[1];
    HeldOutputRun started;
    started.processId = startProgram(program);
    // Only the program holds the write end now; the reader is kept for finishHeldOutput.
    close(pipeEnds[1]);
    started.pipeReader = pipeEnds[0];
    return started;
}

namespace
{

// True when the process is a zombie or its stat file cannot be read; the last ')' is sought
// because the command name within parentheses may itself hold one.
bool hasEnded(int processId)
{
    std::string state = readFile("/proc/" + std::to_string(processId) + "/stat");
    size_t nameEnd = state.rfind(')');
    return nameEnd == std::string::npos || state.compare(nameEnd, 3, ") Z") == 0;
}

} // namespace

bool waitUntilOutputWaits(const HeldOutputRun &started)
{
    // The system call that the process waits in: its number, then the descriptor.
    std::string writingOutput = std::to_string(SYS_write) + " 0x1 ";
    // The line starts with the system call's number and its arguments in hex, so "<write> 0x1 "
    // means a write to standard output.
    std::string syscallFile = "/proc/" + std::to_string(started.processId) + "/syscall";
    // Gives up after the same limit as a whole run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(runTimeLimitSeconds());
    // Polls every 5 ms until the line starts with that write.
    while (readFile(syscallFile).rfind(writingOutput, 0) != 0) {
        if (hasEnded(started.processId)) {
            ADD_FAILURE() << "the run ended before its output waited";
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the run's output never waited";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

RunResult finishHeldOutput(const Station &station, const HeldOutputRun &started)
{
    std::string output;
    char chunk[65536];
    // Reads until end of file, which comes once the program's ends of the pipe are closed; a read
    // cut short by a signal is retried.
    for (;;) {
        ssize_t got = read(started.pipeReader, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        output.append(chunk, static_cast<size_t>(got));
    }
    close(started.pipeReader);
    RunResult result;
    result.exitStatus = finishProgram(started.processId, KESTRUM_STORE_EXECUTABLE);
    // The dots of the filling come first; the program's output starts at the first other byte, and
    // output of dots alone answers empty.
    size_t filling = output.find_first_not_of('.');
    result.out = filling == std::string::npos ? "" : output.substr(filling);
    result.logExists = fs::is_regular_file(station.work / "log.txt");
    return result;
}

// Nothing to clear: the registry and drives of a station lie below its own root.
void clear(const Station &) {}

std::string pausePrompt()
{
    // Ends with a space before the newline.
    return "Press any key to continue . . . \n";
}

} // namespace posix_station
