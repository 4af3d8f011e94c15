// The load's time per MB, from an ordinary store to files made to be slow (a software module with
// tens of thousands of attributes, unknown attributes on a data component, unknown elements
// nested as deep as allowed), and the cost of disposing many handles to one item against the
// cost of fetching them.
//
// Prints figures only; machines are noisy, so nothing here passes or fails on time. A load's
// cost should stay linear: every row's time per MB within a small factor of the ordinary one.
#include "kestrum/config_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const std::string storeStart = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ConfigurationStore>\n";
const std::string storeEnd = "</ConfigurationStore>\n";

std::string ordinaryStore(int modules)
{
    std::string text = storeStart + "<SoftwareModules>\n";
    for (int m = 0; m < modules; ++m) {
        text += "<SoftwareModule name=\"driver" + std::to_string(m) +
                "\" description=\"IVI driver for the vendor's digital multimeters\">\n";
        for (int c = 0; c < 20; ++c)
            text += "  <DataComponent name=\"Setting" + std::to_string(c) +
                    "\" type=\"String\" value=\"TCPIP0::192.168.1." + std::to_string(c) +
                    "::inst0::INSTR\" description=\"Selects how the channel measures\"/>\n";
        text += "</SoftwareModule>\n";
    }
    return text + "</SoftwareModules>\n" + storeEnd;
}

std::string attributes(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"v" + std::to_string(i) + "\"";
    return text;
}

std::string manyAttributesOnModule(int count)
{
    return storeStart + "<SoftwareModules><SoftwareModule name=\"m\"" + attributes(count) +
           "/></SoftwareModules>\n" + storeEnd;
}

std::string manyAttributesOnComponent(int count)
{
    return storeStart +
           "<SoftwareModules><SoftwareModule name=\"m\"><DataComponent name=\"c\" type=\"String\"" +
           attributes(count) + "/></SoftwareModule></SoftwareModules>\n" + storeEnd;
}

// Chains of unknown elements as deep as a file may nest them.
std::string deepUnknownChains(int chains)
{
    std::string text = storeStart;
    for (int c = 0; c < chains; ++c) {
        for (int level = 2; level <= 300; ++level)
            text += "<x>";
        for (int level = 2; level <= 300; ++level)
            text += "</x>";
        text += "\n";
    }
    return text + storeEnd;
}

struct Row {
    std::string what;
    std::string content;
};

// The best of a few loads, in seconds.
double loadSeconds(const std::string &path, int repetitions)
{
    double best = 1e9;
    for (int rep = 0; rep < repetitions; ++rep) {
        IviHandle config = 0;
        IviConfig_Initialize(&config);
        Clock::time_point start = Clock::now();
        IviStatus status = IviConfig_Deserialize(config, path.c_str());
        best = std::min(best, secondsSince(start));
        if (status != IVICONFIG_SUCCESS) {
            char text[256] = "";
            IviConfig_GetError(sizeof text, text);
            std::printf("  (refused: %s)\n", text);
        }
        IviConfig_Close(config);
    }
    return best;
}

void measureLoads(const std::string &folder)
{
    const std::vector<Row> rows = {
        {"ordinary store, 500 modules of 20 components", ordinaryStore(500)},
        {"a software module with 20,000 attributes", manyAttributesOnModule(20000)},
        {"a software module with 40,000 attributes", manyAttributesOnModule(40000)},
        {"a software module with 80,000 attributes", manyAttributesOnModule(80000)},
        {"a data component with 80,000 unknown attributes", manyAttributesOnComponent(80000)},
        {"2,000 chains of unknown elements 299 deep", deepUnknownChains(2000)},
    };
    std::printf("%-50s %9s %9s %10s %7s\n", "load of", "MB", "s", "ms per MB", "ratio");
    double reference = 0;
    for (const Row &row : rows) {
        std::string path = folder + "/load.xml";
        std::ofstream(path, std::ios::binary) << row.content;
        double megabytes = static_cast<double>(row.content.size()) / 1e6;
        double seconds = loadSeconds(path, 3);
        double perMegabyte = seconds * 1000 / megabytes;
        if (reference == 0)
            reference = perMegabyte;
        std::printf("%-50s %9.2f %9.3f %10.1f %7.2f\n", row.what.c_str(), megabytes, seconds,
                    perMegabyte, perMegabyte / reference);
    }
}

void measureHandles(int count)
{
    IviHandle config = 0;
    IviHandle modules = 0;
    IviHandle module = 0;
    IviConfig_Initialize(&config);
    IviConfig_GetConfigStoreSoftwareModuleCollection(config, &modules);
    IviConfig_CreateSoftwareModule(modules, "m", &module);
    std::vector<IviHandle> handles(static_cast<std::size_t>(count));
    Clock::time_point start = Clock::now();
    for (IviHandle &handle : handles)
        IviConfig_GetSoftwareModuleItemByIndex(modules, 1, &handle);
    double fetch = secondsSince(start);
    start = Clock::now();
    for (IviHandle handle : handles)
        IviConfig_DisposeHandle(handle);
    double dispose = secondsSince(start);
    IviConfig_Close(config);
    std::printf("%-9d handles to one module: fetch %.3f s, dispose %.3f s (%.2f x the fetch)\n",
                count, fetch, dispose, dispose / fetch);
}

} // namespace

int main()
{
    std::string folder =
        (std::filesystem::temp_directory_path() / "hostile-load-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr)
        return 1;
    measureLoads(folder);
    for (int count : {100000, 400000, 1000000})
        measureHandles(count);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
