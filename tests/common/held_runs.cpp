/*
 * Prepares the gates that hold a run of the fault-injecting library during its save, and waits for
 * the marker files a held run creates. makeGate deletes any old gate and waiting files, so each
 * new gate starts closed.
 */
#include "held_runs.h"

#include <chrono>
#include <thread>

namespace fs = std::filesystem;

bool waitForFile(const fs::path &file)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(file);
}

Gate makeGate(const Station &station, const std::string &name)
{
    std::string windowsPath = "C:\\gates\\" + name;
    fs::path file = station.host(windowsPath);
    fs::create_directories(file.parent_path());
    fs::remove(file);
    fs::remove(file.string() + ".waiting");
    return {station.faultSettingPath(windowsPath), file, file.string() + ".waiting"};
}

FaultSettings heldAt(const HoldPoint &point, const Gate &gate)
{
    // An empty step means holding before the save, which uses only the serializing gate setting
    // and no hold point.
    if (point.step[0] == '\0')
        return {{"IVICONFIG_SERIALIZE_GATE", gate.setting}};
    return {{"IVICONFIG_HOLD_AT", point.step}, {"IVICONFIG_HOLD_GATE", gate.setting}};
}
