// A test station: a machine of its own for one test, with a registry, a C: drive and a working
// folder, on which the built tool is run as a user runs it.
//
// The stations run one of two builds of the tool, chosen for the whole test run by the
// environment:
// - by default the POSIX build, on the project's stand-ins for the Windows functions; every
//   station has a registry and drives of its own, so tests may run in parallel;
// - with KESTRUM_TEST_TARGET=wine, the Windows build (KESTRUM_TEST_EXECUTABLE, the path of
//   kestrum.exe) under Wine, in the prefix WINEPREFIX: the real registry, path, file and console
//   functions as Wine provides them. All stations share the prefix's registry and C: drive, so
//   the tests run one after another in one process (scripts/test-windows.sh).
#ifndef KESTRUM_TEST_STATION_H
#define KESTRUM_TEST_STATION_H

#include "station_process.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct RunResult {
    int exitStatus = 0; // as the shell sees it: -1 shows as 255
    std::string out;
    std::string err;
    bool logExists = false;
    std::string log;
};

// Environment settings of the fault-injecting library build; a run given any uses that build.
using FaultSettings = std::vector<std::pair<std::string, std::string>>;

// The configuration server library of the station's runs without fault settings: the project's
// library, or its test-only build without IviConfig_SetDataComponentPropertyViReal64, as a
// station's own library may be; on POSIX also the project's library in a folder of its own under
// its versioned name alone (libIviConfigServerCAPI.so.1), as a runtime package installs it; on
// the x86 Wine station also its test-only build whose entry points are __cdecl, with
// kestrum-store.exe beside it (KESTRUM_TEST_CDECL_STORE_EXECUTABLE).
enum class StationLibrary { standard, withoutRealValueSetter, versionedNameOnly, cdeclEntryPoints };

// The station's two programs: the tool, and the companion command kestrum-store beside it (in
// the same folder, as kestrum-store.exe under Wine).
enum class Program { kestrum, kestrumStore };

// A run started in the background, with output files of its own.
struct StartedRun {
    int processId = -1;
    std::filesystem::path out;
    std::filesystem::path err;
    FaultSettings faults;
    Program program = Program::kestrum;
};

// A run whose outputs go into a pipe that is full when it starts (POSIX only).
struct HeldOutputRun {
    int processId = -1;
    int pipeReader = -1;
};

enum class StationTarget { posix, wine };

StationTarget stationTarget();

struct Station {
    std::filesystem::path root; // the station's own files live below
    std::filesystem::path work; // the current folder of every run
    StationLibrary library = StationLibrary::standard;
    // POSIX: when not empty, the LD_LIBRARY_PATH of the runs without fault settings, in place of
    // the folder `library` names: the folders of the libraries a test makes or picks.
    std::string libraryPath;
    // POSIX: more settings of the runs' environment, such as TMPDIR.
    std::vector<std::string> environment;
    // POSIX: the runs' standard input is a terminal of which they are a job in the background,
    // not an empty file.
    bool inBackgroundOfTerminal = false;

    // Where a Windows path such as "C:\\IVI\\store.xml" lands on this machine.
    std::filesystem::path host(const std::string &windowsPath) const;

    void setMasterStoreValue(const std::string &value) const;
    void setMasterStoreKeyWithoutValue() const;
    void removeMasterStoreKey() const;

    // Under Wine the outputs must end every line with CR LF; they are handed back with "\n".
    RunResult run(const std::vector<std::string> &arguments,
                  const FaultSettings &faults = {}) const;

    // A run of kestrum-store, as run answers for kestrum (log.txt included: it writes none).
    RunResult runStore(const std::vector<std::string> &arguments,
                       const FaultSettings &faults = {}) const;

    // A run of kestrum-store whose standard input is a terminal of which it is the foreground,
    // where `typed` is typed; POSIX only (tests that need it skip under Wine).
    RunResult runStoreAtTerminal(const std::vector<std::string> &arguments,
                                 const std::string &typed) const;

    // A run in the background: started, then either waited for (finish, which answers as run
    // does) or, on POSIX stations only (tests that need it skip under Wine), killed at once.
    StartedRun start(const std::vector<std::string> &arguments,
                     const FaultSettings &faults = {}) const;
    StartedRun startStore(const std::vector<std::string> &arguments,
                          const FaultSettings &faults = {}) const;
    RunResult finish(const StartedRun &started) const;
    void kill(const StartedRun &started) const;

    // A run as another user, on POSIX stations and for root only (tests that need one skip
    // elsewhere): to its end, or in the background (finish waits for it). The tool runs without
    // KESTRUM_TEST_WRAPPER, whose files that user may not write. That user runs a copy of the
    // tool and its library in the station (the build folder may lie where only its owner may
    // go), so the station's root and the folders above it must let every user in.
    RunResult runAs(const UserIdentity &user, const std::vector<std::string> &arguments,
                    Program program = Program::kestrum) const;
    StartedRun startAs(const UserIdentity &user, const std::vector<std::string> &arguments,
                       Program program = Program::kestrum) const;

    // A run whose outputs both go into a pipe whose reader reads at most `bytes` bytes and
    // goes, as in "kestrum ... 2>&1 | head -c BYTES"; `out` holds what it read. POSIX only.
    RunResult runPipedToHead(const std::vector<std::string> &arguments, int bytes) const;

    // A run of kestrum-store whose outputs both go into a pipe that is full when it starts: its
    // first write of its output waits until finishHeldOutput reads the pipe. waitUntilOutputWaits
    // answers once the run waits in that write (false, and the test fails, when it ended first);
    // finishHeldOutput answers as finish does, `out` holding both outputs. POSIX only.
    HeldOutputRun startStoreWithOutputHeld(const std::vector<std::string> &arguments) const;
    bool waitUntilOutputWaits(const HeldOutputRun &started) const;
    RunResult finishHeldOutput(const HeldOutputRun &started) const;

    // A path that the tool's fault settings may name (a gate file, say): on POSIX the file's
    // path on this machine, under Wine the Windows path.
    std::string faultSettingPath(const std::string &windowsPath) const;
};

// A station in a new folder of `parent`, the temporary folder unless given.
Station makeStation(const std::filesystem::path &parent = std::filesystem::temp_directory_path());

// Where stations whose runs go as other users are made: the temporary folder when every user may
// enter it and the folders above it, else /tmp when they may; empty when neither.
std::filesystem::path temporaryFolderEveryUserMayEnter();
void removeStation(const Station &station);

// What the command interpreter's "pause" prints on the target, when standard input is empty.
std::string pausePromptOfTarget();

// Reads a whole file; empty when it does not exist.
std::string readFile(const std::filesystem::path &file);
void writeFile(const std::filesystem::path &file, const std::string &bytes);

#endif
