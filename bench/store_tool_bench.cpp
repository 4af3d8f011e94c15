// kestrum-store list and diff of a master store against its backup, for a 13 MB and a 133 MB
// store and a hostile one (see `sizes`), as ratios to the library's own loads of the same files
// in this process: list against the load of the master store, diff against the loads of both.
// And the peak memory of diff against that of a process that holds both stores loaded at once:
// what reading every item through the library and comparing the stores adds to the loads (and
// the program's start).
//
// Times are processor time (user and system) of this process for the loads and of the child for
// kestrum-store, so that a machine busy with other work slows neither side of a ratio. The loads
// are also timed in a child of their own: a process that starts, first touches its memory and
// ends as kestrum-store does, where loads repeated in this process reuse memory it already has.
// diff holds both stores loaded while it compares them, so its last ratio is to a process that
// loads both files and keeps them loaded, as its memory is.
// Prints figures only; machines are noisy, so nothing here passes or fails on time.
#include "child_peak.h"
#include "kestrum/config_server.h"
#include "large_store.h"
#include "store/owned_handle.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

struct StoreSize {
    const char *name;
    int modules; // of 20 components each, or each referring to the hostile Published API
    int repetitions;
    int unknownBytes; // more than 0: the hostile store, whose Published API holds as many
};

// The hostile store as a hostile round made it: 3,000 references to a Published API that holds
// 300 KB the library does not know.
const StoreSize sizes[] = {
    {"13 MB", 2000, 9, 0}, {"133 MB", 20000, 5, 0}, {"hostile 0.6 MB", 3000, 9, 300'000}};
const int componentsPerModule = 20;

double processorSeconds(int who)
{
    struct rusage usage {
    };
    getrusage(who, &usage);
    auto seconds = [](const timeval &time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median of the ratios of runs made side by side: a stretch in which the machine is slower
// for all of them cancels out.
double medianRatio(const std::vector<double> &runs, const std::vector<double> &references)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < runs.size(); ++i)
        ratios.push_back(runs[i] / references[i]);
    return median(ratios);
}

// Loads each file into a configuration of its own, added to `configs` for the caller to close.
bool loadFiles(const std::vector<std::string> &paths, std::vector<IviHandle> &configs)
{
    bool ok = true;
    for (const std::string &path : paths) {
        IviHandle config = 0;
        ok = check(IviConfig_Initialize(&config), "initialize") &&
             check(IviConfig_Deserialize(config, path.c_str()), "deserialize") && ok;
        configs.push_back(config);
    }
    return ok;
}

double timedLoads(const std::vector<std::string> &paths)
{
    double start = processorSeconds(RUSAGE_SELF);
    std::vector<IviHandle> configs;
    for (const std::string &path : paths) {
        loadFiles({path}, configs);
        IviConfig_Close(configs.back());
    }
    return processorSeconds(RUSAGE_SELF) - start;
}

// The backup is the store as it was; the master then changes one module and loses another.
bool changeMaster(const std::string &master)
{
    IviHandle config = 0;
    OwnedHandle collection;
    OwnedHandle module;
    bool ok =
        check(IviConfig_Initialize(&config), "initialize") &&
        check(IviConfig_Deserialize(config, master.c_str()), "deserialize") &&
        check(IviConfig_GetConfigStoreSoftwareModuleCollection(config, collection.receive()),
              "modules") &&
        check(IviConfig_GetSoftwareModuleItemByIndex(collection.get(), 7, module.receive()),
              "module") &&
        check(IviConfig_SetSoftwareModulePropertyViString(
                  module.get(), IVICONFIG_VAL_CONFIG_COMPONENT_DESCRIPTION, "a newer release"),
              "description") &&
        check(IviConfig_GetSoftwareModuleItemByIndex(collection.get(), 9, module.receive()),
              "module") &&
        check(IviConfig_DestroySoftwareModule(collection.get(), module.get()), "destroy") &&
        check(IviConfig_Serialize(config, master.c_str()), "serialize");
    module.release(); // destroyed with its item
    collection.dispose();
    IviConfig_Close(config);
    return ok;
}

double timedCommand(const std::string &command)
{
    double start = processorSeconds(RUSAGE_CHILDREN);
    int status = std::system((command + " >/dev/null 2>&1").c_str());
    double seconds = processorSeconds(RUSAGE_CHILDREN) - start;
    if (status != 0)
        std::fprintf(stderr, "%s ended with status %d\n", command.c_str(), status);
    return seconds;
}

double timedRun(const std::string &environment, const std::string &arguments)
{
    return timedCommand(environment + " '" + KESTRUM_STORE_EXECUTABLE + "' " + arguments);
}

// The same loads in a process of their own, which starts, touches its memory for the first time
// and ends as kestrum-store does; `mode` is --loads (each file closed before the next) or
// --hold-loads (all of them kept loaded).
double timedLoadProcess(const char *self, const char *mode, const std::vector<std::string> &paths)
{
    std::string command = std::string("'") + self + "' " + mode;
    for (const std::string &path : paths)
        command.append(" '").append(path).append("'");
    return timedCommand(command);
}

// --peak-of PROGRAM ARGS...: runs the program and prints its peak resident memory in kB. This
// process is a fresh, small image, so the figure the kernel keeps for the child is its own.
int peakOfMode(char **argv)
{
    pid_t child = fork();
    if (child == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr)
            _exit(126);
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {
    };
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return 1;
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}

// --loads FILE...: loads each file in turn, closing it before the next.
int loadsMode(int count, char **paths)
{
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        std::vector<IviHandle> configs;
        ok = loadFiles({paths[i]}, configs) && ok;
        IviConfig_Close(configs.back());
    }
    return ok ? 0 : 1;
}

// --hold-loads FILE...: loads every file and keeps them all loaded until the process ends.
int holdLoadsMode(int count, char **paths)
{
    std::vector<IviHandle> configs;
    return loadFiles(std::vector<std::string>(paths, paths + count), configs) ? 0 : 1;
}

bool makeStores(const fs::path &root, const StoreSize &size, std::string &master,
                std::string &backup)
{
    std::string generated = (root / "generated.xml").string();
    bool made = size.unknownBytes > 0
                    ? generateHostileStore(generated, size.modules, size.unknownBytes)
                    : generateLargeStore(generated, size.modules, componentsPerModule);
    std::string lay = "bash '" KESTRUM_LAY_STATION "' '" + root.string() + "' '" + generated + "'";
    if (!made || std::system(lay.c_str()) != 0)
        return false;
    fs::create_directories(root / "drives/c/IVI/ternix");
    master = (root / "drives/c/IVI/IviConfigurationStore.xml").string();
    backup = (root / "drives/c/IVI/ternix/IviConfigurationStore-1.bak").string();
    std::error_code error;
    fs::rename(generated, backup, error);
    return !error && changeMaster(master);
}

bool measure(const char *self, const StoreSize &size)
{
    std::string pattern = (fs::temp_directory_path() / "kestrum-store-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return false;
    fs::path root = pattern;
    std::string master;
    std::string backup;
    if (!makeStores(root, size, master, backup)) {
        fs::remove_all(root);
        return false;
    }
    std::string environment = "IVI_REGISTRY_ROOT='" + (root / "registry").string() +
                              "' IVI_DRIVE_ROOT='" + (root / "drives").string() + "'";
    std::vector<double> loadsOfOne, loadsOfBoth, processOfOne, processOfBoth, processHoldingBoth;
    std::vector<double> lists, diffs;
    for (int i = 0; i < size.repetitions; ++i) {
        loadsOfOne.push_back(timedLoads({master}));
        loadsOfBoth.push_back(timedLoads({master, backup}));
        processOfOne.push_back(timedLoadProcess(self, "--loads", {master}));
        processOfBoth.push_back(timedLoadProcess(self, "--loads", {master, backup}));
        processHoldingBoth.push_back(timedLoadProcess(self, "--hold-loads", {master, backup}));
        lists.push_back(timedRun(environment, "list"));
        diffs.push_back(timedRun(environment, "diff -1"));
    }
    std::string quoted = std::string("'") + self + "'";
    long loadsPeak = reportedPeakKilobytes(quoted + " --peak-of " + quoted + " --hold-loads '" +
                                           master + "' '" + backup + "'");
    long diffPeak = reportedPeakKilobytes(environment + " " + quoted + " --peak-of '" +
                                          KESTRUM_STORE_EXECUTABLE + "' diff -1");
    std::printf("%s store: master %.1f MB, backup %.1f MB; medians of %d runs\n", size.name,
                static_cast<double>(fs::file_size(master)) / 1e6,
                static_cast<double>(fs::file_size(backup)) / 1e6, size.repetitions);
    std::printf("  (ratios to the loads in this process, to a process that only loads, and for\n"
                "   diff to one that holds both loaded; each the median of one round's ratios)\n");
    std::printf("  library load of the master     %7.3f s  1.00\n", median(loadsOfOne));
    std::printf("    in a process of its own      %7.3f s\n", median(processOfOne));
    std::printf("  kestrum-store list             %7.3f s  %.2f  %.2f\n", median(lists),
                medianRatio(lists, loadsOfOne), medianRatio(lists, processOfOne));
    std::printf("  library load of both files     %7.3f s  1.00\n", median(loadsOfBoth));
    std::printf("    in a process of their own    %7.3f s\n", median(processOfBoth));
    std::printf("    in one that holds both       %7.3f s\n", median(processHoldingBoth));
    std::printf("  kestrum-store diff -1          %7.3f s  %.2f  %.2f  %.2f\n", median(diffs),
                medianRatio(diffs, loadsOfBoth), medianRatio(diffs, processOfBoth),
                medianRatio(diffs, processHoldingBoth));
    std::printf("  peak memory, both loaded       %7.1f MiB  1.00\n", loadsPeak / 1024.0);
    std::printf("  peak memory, diff -1           %7.1f MiB  %.2f\n", diffPeak / 1024.0,
                static_cast<double>(diffPeak) / static_cast<double>(loadsPeak));
    fs::remove_all(root);
    return loadsPeak > 0 && diffPeak > 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--peak-of") == 0)
        return peakOfMode(argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "--loads") == 0)
        return loadsMode(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "--hold-loads") == 0)
        return holdLoadsMode(argc - 2, argv + 2);
    bool ok = true;
    for (const StoreSize &size : sizes)
        ok = measure(argv[0], size) && ok;
    return ok ? 0 : 1;
}
