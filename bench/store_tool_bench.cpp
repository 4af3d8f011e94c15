// kestrum-store list and diff of a 13 MB master store against its backup, each as a ratio to the
// library's own load of the two files in this process: what reading every item through the
// library and comparing the stores adds to the loads (and the program's start).
//
// Prints figures only; machines are noisy, so nothing here passes or fails on time.
#include "kestrum/config_server.h"
#include "large_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using Clock = std::chrono::steady_clock;

const int modules = 2000; // of 20 components each: about 13 MB
const int componentsPerModule = 20;
const int repetitions = 5;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool loadBoth(const std::string &master, const std::string &backup)
{
    bool ok = true;
    for (const std::string &path : {master, backup}) {
        IviHandle config = 0;
        ok = check(IviConfig_Initialize(&config), "initialize") &&
             check(IviConfig_Deserialize(config, path.c_str()), "deserialize") && ok;
        IviConfig_Close(config);
    }
    return ok;
}

// The backup is the store as it was; the master then changes one module and loses another.
bool changeMaster(const std::string &master)
{
    IviHandle config = 0;
    IviHandle collection = 0;
    IviHandle module = 0;
    bool ok =
        check(IviConfig_Initialize(&config), "initialize") &&
        check(IviConfig_Deserialize(config, master.c_str()), "deserialize") &&
        check(IviConfig_GetConfigStoreSoftwareModuleCollection(config, &collection), "modules") &&
        check(IviConfig_GetSoftwareModuleItemByIndex(collection, 7, &module), "module") &&
        check(IviConfig_SetSoftwareModulePropertyViString(
                  module, IVICONFIG_VAL_CONFIG_COMPONENT_DESCRIPTION, "a newer release"),
              "description") &&
        check(IviConfig_DisposeHandle(module), "dispose") &&
        check(IviConfig_GetSoftwareModuleItemByIndex(collection, 9, &module), "module") &&
        check(IviConfig_DestroySoftwareModule(collection, module), "destroy") &&
        check(IviConfig_Serialize(config, master.c_str()), "serialize");
    IviConfig_DisposeHandle(collection);
    IviConfig_Close(config);
    return ok;
}

double timedRun(const std::string &environment, const std::string &arguments)
{
    std::string command =
        environment + " '" + KESTRUM_STORE_EXECUTABLE + "' " + arguments + " >/dev/null 2>&1";
    Clock::time_point start = Clock::now();
    int status = std::system(command.c_str());
    double seconds = secondsSince(start);
    if (status != 0)
        std::fprintf(stderr, "kestrum-store %s ended with status %d\n", arguments.c_str(), status);
    return seconds;
}

} // namespace

int main()
{
    std::string pattern = (fs::temp_directory_path() / "kestrum-store-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return 1;
    fs::path root = pattern;
    fs::path key = root / "registry/HKEY_LOCAL_MACHINE/SOFTWARE/IVI/ConfigurationServer";
    fs::create_directories(key);
    fs::create_directories(root / "drives/c/IVI/ternix");
    std::FILE *value = std::fopen((key / "MasterStore").c_str(), "w");
    std::fputs("C:\\IVI\\IviConfigurationStore.xml", value);
    std::fclose(value);
    std::string master = (root / "drives/c/IVI/IviConfigurationStore.xml").string();
    std::string backup = (root / "drives/c/IVI/ternix/IviConfigurationStore-1.bak").string();
    bool ok = generateLargeStore(backup, modules, componentsPerModule);
    ok = ok && fs::copy_file(backup, master) && changeMaster(master);
    if (!ok) {
        fs::remove_all(root);
        return 1;
    }
    std::string environment = "IVI_REGISTRY_ROOT='" + (root / "registry").string() +
                              "' IVI_DRIVE_ROOT='" + (root / "drives").string() + "'";
    std::vector<double> loads, lists, diffs;
    for (int i = 0; i < repetitions; ++i) {
        Clock::time_point start = Clock::now();
        loadBoth(master, backup);
        loads.push_back(secondsSince(start));
        lists.push_back(timedRun(environment, "list"));
        diffs.push_back(timedRun(environment, "diff -1"));
    }
    double load = median(loads);
    std::printf("master %.1f MB, backup %.1f MB; medians of %d runs\n",
                static_cast<double>(fs::file_size(master)) / 1e6,
                static_cast<double>(fs::file_size(backup)) / 1e6, repetitions);
    std::printf("library load of both files   %7.3f s  1.00\n", load);
    std::printf("kestrum-store list           %7.3f s  %.2f\n", median(lists),
                median(lists) / load);
    std::printf("kestrum-store diff -1        %7.3f s  %.2f\n", median(diffs),
                median(diffs) / load);
    fs::remove_all(root);
    return 0;
}
