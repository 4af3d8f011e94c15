// The fault-injection build, run in a child process per case (fault_probe), since the library
// reads its settings once per process.
#include "library_fixture.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace
{

// Runs the probe with the environment assignments given and returns what it printed.
std::string runProbe(const std::string &environment, const std::string &arguments)
{
    std::string command = environment + " '" + FAULT_PROBE_PATH + "' " + arguments;
    std::FILE *probe = ::popen(command.c_str(), "r");
    if (probe == nullptr)
        return "cannot start the probe";
    std::string output;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, probe) != nullptr)
        output += chunk;
    ::pclose(probe);
    return output;
}

const std::string injected = "0xBFFA13FF injected failure";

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
    EXPECT_EQ(runProbe("IVICONFIG_FAIL_CALL=3 IVICONFIG_FAIL_STATUS=0xBFFA1205", "sequence"),
              "Initialize -> 0x00000000\n"
              "GetModules -> 0x00000000\n"
              "CreateA -> 0xBFFA1205 injected failure\n"
              "CreateB -> 0x00000000\n"
              "CreateC -> 0x00000000\n"
              "Count -> 0x00000000\n"
              "count 2\n"
              "Close -> 0x00000000\n");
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
    EXPECT_EQ(runProbe("IVICONFIG_FAIL_CALL=1", "first-error"), "GetError -> 0x00000000 ''\n");
}

TEST(FaultInjection, TheCallLogListsEveryCountedCall)
{
    TempFolder folder;
    std::string log = folder / "calls.log";
    runProbe("IVICONFIG_CALL_LOG='" + log + "'", "sequence");
    EXPECT_EQ(readFile(log), "IviConfig_Initialize\n"
                             "IviConfig_GetConfigStoreSoftwareModuleCollection\n"
                             "IviConfig_CreateSoftwareModule\n"
                             "IviConfig_CreateSoftwareModule\n"
                             "IviConfig_CreateSoftwareModule\n"
                             "IviConfig_GetSoftwareModuleCount\n"
                             "IviConfig_Close\n");
}

bool waitFor(const std::string &path)
{
    for (int i = 0; i < 3000 && !fileExists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fileExists(path);
}

// Two processes load the same master file; the one held at the gate finds it changed.
TEST(FaultInjection, TheSerializeGateShowsTheLostUpdateRefusal)
{
    TempFolder folder;
    std::string master = folder / "master.xml";
    std::string gate = folder / "gate";
    Store initial = newStore();
    ASSERT_EQ(IviConfig_Serialize(initial.config, master.c_str()), IVICONFIG_SUCCESS);
    closeStore(initial);

    std::string output;
    std::thread probe([&] {
        output = runProbe("IVICONFIG_SERIALIZE_GATE='" + gate + "'", "save '" + master + "'");
    });
    bool waiting = waitFor(gate + ".waiting");
    if (waiting) {
        Store other = loadStore(master);
        createModule(other, "other");
        EXPECT_EQ(IviConfig_Serialize(other.config, master.c_str()), IVICONFIG_SUCCESS);
        closeStore(other);
    }
    writeFile(gate, "");
    probe.join();
    ASSERT_TRUE(waiting);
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

} // namespace
