// The fault-injection build, run in a child process per case (fault_probe), since the library
// reads its settings once per process.
#include "library_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>

namespace
{

// Runs the probe with the environment assignments given and returns what it printed; its exit
// status goes to exitStatus when one is asked for.
std::string runProbe(const std::string &environment, const std::string &arguments,
                     int *exitStatus = nullptr)
{
    // The shell applies the leading VAR=value assignments only to the probe process. The probe's
    // path is single-quoted so that spaces in it are kept.
    std::string command = environment + " '" + FAULT_PROBE_PATH + "' " + arguments;
    std::FILE *probe = ::popen(command.c_str(), "r");
    if (probe == nullptr)
        return "cannot start the probe";
    std::string output;
    // fgets returns at most 511 characters per call. The loop appends every chunk, so longer lines
    // arrive whole.
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, probe) != nullptr)
        output += chunk;
    // pclose returns a wait status. A probe killed by a signal rather than exiting is reported as
    // -1.
    int status = ::pclose(probe);
    if (exitStatus != nullptr)
        *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// The text the probe prints for a failure injected with the default status.
const std::string injected = "0xBFFA13FF injected failure";

// With no variables set, all seven counted calls succeed and three modules exist.
TEST(FaultInjection, WithoutSettingsNothingFails)
{
    EXPECT_EQ(runProbe("", "sequence"), "Initialize -> 0x00000000\n"
                                        "GetModules -> 0x00000000\n"
                                        "CreateA -> 0x00000000\n"
                                        "CreateB -> 0x00000000\n"
                                        "CreateC -> 0x00000000\n"
                                        "Count -> 0x00000000\n"
                                        "count 3\n"
                                        "Close -> 0x00000000\n");
}

TEST(FaultInjection, TheNthCallFailsAndDoesNothing)
{
    // Counted calls are numbered from 1: Initialize is 1, GetModules 2, CreateA 3 and CreateB 4.
    // CreateB fails without creating anything, so the count is 2.
    EXPECT_EQ(runProbe("IVICONFIG_FAIL_CALL=4", "sequence"), "Initialize -> 0x00000000\n"
                                                             "GetModules -> 0x00000000\n"
                                                             "CreateA -> 0x00000000\n"
                                                             "CreateB -> " +
                                                                 injected +
                                                                 "\n"
                                                                 "CreateC -> 0x00000000\n"
                                                                 "Count -> 0x00000000\n"
                                                                 "count 2\n"
                                                                 "Close -> 0x00000000\n");
}

TEST(FaultInjection, ANamedOperationFailsEveryTimeOrOnlyItsKthCall)
{
    // A bare operation name fails every call of that operation, so none of the three modules is
    // made.
    EXPECT_EQ(runProbe("IVICONFIG_FAIL_OPERATION=IviConfig_CreateSoftwareModule", "sequence"),
              "Initialize -> 0x00000000\n"
              "GetModules -> 0x00000000\n"
              "CreateA -> " +
                  injected +
                  "\n"
                  "CreateB -> " +
                  injected +
                  "\n"
                  "CreateC -> " +
                  injected +
                  "\n"
                  "Count -> 0x00000000\n"
                  "count 0\n"
                  "Close -> 0x00000000\n");
    // "#3" fails only the third CreateSoftwareModule call (CreateC). The entry after the comma has
    // no suffix, so every count call fails and count keeps the probe's initial -1.
    EXPECT_EQ(runProbe("IVICONFIG_FAIL_OPERATION=IviConfig_CreateSoftwareModule#3,"
                       "IviConfig_GetSoftwareModuleCount",
                       "sequence"),
              "Initialize -> 0x00000000\n"
              "GetModules -> 0x00000000\n"
              "CreateA -> 0x00000000\n"
              "CreateB -> 0x00000000\n"
              "CreateC -> " +
                  injected +
                  "\n"
                  "Count -> " +
                  injected +
                  "\n"
                  "count -1\n"
                  "Close -> 0x00000000\n");
}

TEST(FaultInjection, TheStatusCanBeChosen)
{
    // Call 3 is CreateA, which fails with the chosen status.
    EXPECT_EQ(runProbe("IVICONFIG_FAIL_CALL=3 IVICONFIG_FAIL_STATUS=0xBFFA1205", "sequence"),
              "Initialize -> 0x00000000\n"
              "GetModules -> 0x00000000\n"
              "CreateA -> 0xBFFA1205 injected failure\n"
              "CreateB -> 0x00000000\n"
              "CreateC -> 0x00000000\n"
              "Count -> 0x00000000\n"
              "count 2\n"
              "Close -> 0x00000000\n");
    // The status may also be given as a signed decimal. The expectation shows this value printing
    // as the same 0xBFFA1205; here it fails call 5, CreateC.
    EXPECT_EQ(runProbe("IVICONFIG_FAIL_CALL=5 IVICONFIG_FAIL_STATUS=-1074130427", "sequence"),
              "Initialize -> 0x00000000\n"
              "GetModules -> 0x00000000\n"
              "CreateA -> 0x00000000\n"
              "CreateB -> 0x00000000\n"
              "CreateC -> 0xBFFA1205 injected failure\n"
              "Count -> 0x00000000\n"
              "count 2\n"
              "Close -> 0x00000000\n");
}

// IviConfig_GetError is not counted, and before any failure it reads as empty.
TEST(FaultInjection, GetErrorIsNotCountedAndStartsEmpty)
{
    // The probe's buffer starts as "untouched" and ends as '', so GetError wrote an empty text. It
    // also succeeded even though FAIL_CALL=1 targets the first counted call.
    EXPECT_EQ(runProbe("IVICONFIG_FAIL_CALL=1", "first-error"), "GetError -> 0x00000000 ''\n");
}

TEST(FaultInjection, TheCallLogListsEveryCountedCall)
{
    TempFolder folder;
    std::string log = folder / "calls.log";
    // Each counted call is logged by function name, one per line. The GetError calls inside report
    // are not among them.
    runProbe("IVICONFIG_CALL_LOG='" + log + "'", "sequence");
    EXPECT_EQ(readFile(log), "IviConfig_Initialize\n"
                             "IviConfig_GetConfigStoreSoftwareModuleCollection\n"
                             "IviConfig_CreateSoftwareModule\n"
                             "IviConfig_CreateSoftwareModule\n"
                             "IviConfig_CreateSoftwareModule\n"
                             "IviConfig_GetSoftwareModuleCount\n"
                             "IviConfig_Close\n");
}

TEST(FaultInjection, TheHandleReportGivesTheLiveAndTheMostHandlesAtEachClose)
{
    TempFolder folder;
    std::string report = folder / "handles.txt";
    // The report is written at Close. The live count is 3 (configuration, modules, c). The peak is
    // 4, reached after CreateB, when a and b were live together with the two handles taken before
    // them.
    runProbe("IVICONFIG_HANDLE_REPORT='" + report + "'", "handles");
    // Configuration, module collection and module c are live; a and b were live together too.
    EXPECT_EQ(readFile(report), "live 3 peak 4\n");
}

// A save ended by a crash after writing, after flushing or after renaming its temporary file
// leaves the old file or the new one, whole; the next save removes what the crash left.
TEST(FaultInjection, ASaveEndedAtAnyStepLeavesTheOldOrTheNewFileWhole)
{
    // step names the point in a save where the probe aborts; replaced says whether the master
    // should hold the probe's content afterwards.
    struct Case {
        const char *step;
        bool replaced;
    };
    for (const Case &c : {Case{"written", false}, Case{"flushed", false}, Case{"renamed", true}}) {
        SCOPED_TRACE(c.step);
        TempFolder folder;
        std::string master = folder / "master.xml";
        Store initial = newStore();
        // The master is first saved with one module, "old", so that any change to it can be seen.
        createModule(initial, "old");
        ASSERT_EQ(IviConfig_Serialize(initial.config, master.c_str()), IVICONFIG_SUCCESS);
        closeStore(initial);
        std::string before = readFile(master);

        int exitStatus = 0;
        // The probe loads the master, adds the module "probe" and saves, stopping at the given
        // step. The test expects exit status 3 in every case.
        std::string output = runProbe(std::string("IVICONFIG_ABORT_AT=") + c.step,
                                      "save '" + master + "'", &exitStatus);
        EXPECT_EQ(exitStatus, 3) << output;
        std::string after = readFile(master);
        // Only after the rename does the master hold the probe's store, with its module named
        // "probe".
        if (c.replaced) {
            EXPECT_NE(after, before);
            EXPECT_NE(after.find("name=\"probe\""), std::string::npos);
        } else {
            EXPECT_EQ(after, before);
        }
        // An abort before the rename leaves the temporary file beside the master, which makes two
        // entries. An abort after the rename leaves only the master.
        std::vector<std::string> left = folderEntries(folder.path);
        EXPECT_EQ(left.size(), c.replaced ? 1u : 2u);

        // A later normal save of the same master removes any leftover, so the folder ends with
        // master.xml alone.
        Store next = loadStore(master);
        createModule(next, "next");
        ASSERT_EQ(IviConfig_Serialize(next.config, master.c_str()), IVICONFIG_SUCCESS);
        closeStore(next);
        EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"master.xml"});
    }
}

// An empty store saved as the folder's master.xml; answers its path.
std::string savedEmptyStore(const TempFolder &folder)
{
    // The store has no modules; the EXPECT records a failed save without stopping the test that
    // called this.
    std::string master = folder / "master.xml";
    Store initial = newStore();
    EXPECT_EQ(IviConfig_Serialize(initial.config, master.c_str()), IVICONFIG_SUCCESS);
    closeStore(initial);
    return master;
}

bool waitFor(const std::string &path)
{
    // Polls at most 3000 times, 10 ms apart, which is about 30 seconds. It returns whether the
    // file exists at the end, so a probe that never arrives fails the test instead of hanging it.
    for (int i = 0; i < 3000 && !fileExists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fileExists(path);
}

// Two processes load the same master file; the one held at the gate finds it changed.
TEST(FaultInjection, TheSerializeGateShowsTheLostUpdateRefusal)
{
    // The probe announces that it is held by creating gate.waiting, and it is released when the
    // test creates gate.
    TempFolder folder;
    std::string master = savedEmptyStore(folder);
    std::string gate = folder / "gate";

    std::string output;
    // runProbe blocks until the probe exits, so it runs on a thread while this thread acts as the
    // other program.
    std::thread probe([&] {
        output = runProbe("IVICONFIG_SERIALIZE_GATE='" + gate + "'", "save '" + master + "'");
    });
    bool waiting = waitFor(gate + ".waiting");
    // Only when the probe is held after its load does another save change the master under it.
    if (waiting) {
        Store other = loadStore(master);
        createModule(other, "other");
        EXPECT_EQ(IviConfig_Serialize(other.config, master.c_str()), IVICONFIG_SUCCESS);
        closeStore(other);
    }
    // The gate is opened even when waiting is false, so the probe can finish and join cannot hang.
    // ASSERT_TRUE comes only after join, since returning early would destroy a joinable
    // std::thread and call std::terminate.
    writeFile(gate, "");
    probe.join();
    ASSERT_TRUE(waiting);
    // The probe's save is refused with a message naming the master. The master keeps "other" and
    // never gets "probe".
    EXPECT_EQ(output, "Initialize -> 0x00000000\n"
                      "Deserialize -> 0x00000000\n"
                      "GetModules -> 0x00000000\n"
                      "Create -> 0x00000000\n"
                      "Serialize -> 0xBFFA1316 IviConfig_Serialize: '" +
                          master +
                          "' was changed by another program since it was loaded\n"
                          "Close -> 0x00000000\n");
    std::string saved = readFile(master);
    EXPECT_NE(saved.find("name=\"other\""), std::string::npos);
    EXPECT_EQ(saved.find("name=\"probe\""), std::string::npos);
}

// A save in a container, where the process id in the name of another save's temporary file
// names no process, leaves that file alone while the other save holds it.
TEST(FaultInjection, ASaveInAnotherPidNamespaceLeavesAHeldSavesTemporaryFileAlone)
{
    // The test is skipped where the unshare tool may not make a PID namespace.
    if (std::system("unshare --pid --fork true 2>/dev/null") != 0)
        GTEST_SKIP() << "this process may not make a PID namespace";
    TempFolder folder;
    std::string master = savedEmptyStore(folder);
    std::string gate = folder / "gate";

    std::string output;
    std::thread held([&] {
        // The probe is held after flushing its temporary file, until gate exists.
        output = runProbe("IVICONFIG_HOLD_AT=flushed IVICONFIG_HOLD_GATE='" + gate + "'",
                          "save '" + master + "'");
    });
    bool waiting = waitFor(gate + ".waiting");
    // This snapshot is taken while the probe is held, for comparison after the container's save.
    std::vector<std::string> whileHeld = folderEntries(folder.path);
    // "unshare --pid --fork" is passed as the environment prefix, so unshare wraps the probe and
    // the probe runs in a new PID namespace. An empty string stands for a probe that was never
    // reached.
    std::string inContainer =
        waiting ? runProbe("unshare --pid --fork", "save '" + master + "'") : std::string();
    std::vector<std::string> afterwards = folderEntries(folder.path);
    writeFile(gate, "");
    held.join();
    ASSERT_TRUE(waiting);
    EXPECT_EQ(whileHeld.size(), 3u) << "the gate's waiting file, the master and the held save's "
                                       "temporary file";
    // Equal listings show both that the held temporary file survived and that the container's own
    // save left nothing behind.
    EXPECT_EQ(afterwards, whileHeld) << "the held save's temporary file was removed";
    EXPECT_NE(inContainer.find("Serialize -> 0x00000000\n"), std::string::npos) << inContainer;
    // The held save then finds the master changed, and removes its own temporary file.
    EXPECT_NE(output.find("Serialize -> 0xBFFA1316"), std::string::npos) << output;
    // Once released, the held probe's temporary file is gone; only the gate files and the master
    // remain.
    EXPECT_EQ(folderEntries(folder.path),
              (std::vector<std::string>{"gate", "gate.waiting", "master.xml"}));
}

} // namespace
