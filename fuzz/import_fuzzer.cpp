// A whole import of an arbitrary source file into a fixed master store, as the tool does it:
// whether the import succeeds or fails, it releases every handle it took, and the master it
// leaves in memory still saves and loads again with the same content.
#include "editing/software_module_import.h"
#include "live_handles.h"
#include "store_walk.h"

#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace
{

struct Files {
    std::string folder;
    std::string master;
    std::string source;
    std::string saved;
};

const Files &files()
{
    static const Files paths = [] {
        std::string folder = makeWorkFolder("import-fuzz");
        std::string logFile = folder + "/log.txt";
        require(::symlink("/dev/null", logFile.c_str()) == 0, "the log can be sent nowhere");
        std::string master = readWholeFile(KESTRUM_FUZZ_MASTER_STORE);
        require(!master.empty(), "the master store of the import fuzzer can be read");
        Files made{folder, folder + "/master.xml", folder + "/source.xml", folder + "/saved.xml"};
        writeWholeFile(made.master, master.data(), master.size());
        return made;
    }();
    return paths;
}

struct Master {
    IviHandle config = 0;
    IviHandle modules = 0;
    IviHandle apis = 0;
};

// The tool writes log.txt in the current folder: the import runs in the work folder, where the
// log goes nowhere, and the fuzzer's own folder is current again afterwards (libFuzzer reads
// its corpus and writes its findings there).
int32_t importInWorkFolder(const Master &master)
{
    int callerFolder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    require(callerFolder >= 0 && ::chdir(files().folder.c_str()) == 0,
            "the work folder can be entered");
    int32_t result = addSoftwareModule(files().source.c_str(), master.modules, master.apis);
    require(::fchdir(callerFolder) == 0 && ::close(callerFolder) == 0,
            "the fuzzer's folder is current again");
    return result;
}

Master openMaster()
{
    Master master;
    requireStatus(IviConfig_Initialize(&master.config), IVICONFIG_SUCCESS, "IviConfig_Initialize");
    requireStatus(IviConfig_Deserialize(master.config, files().master.c_str()), IVICONFIG_SUCCESS,
                  "loading the master store");
    requireStatus(IviConfig_GetConfigStoreSoftwareModuleCollection(master.config, &master.modules),
                  IVICONFIG_SUCCESS, "master module collection");
    requireStatus(IviConfig_GetConfigStorePublishedAPICollection(master.config, &master.apis),
                  IVICONFIG_SUCCESS, "master Published API collection");
    return master;
}

void checkMasterSavesAndLoads(const Master &master)
{
    std::string imported = describeReleasingHandles(master.config);
    requireStatus(IviConfig_Serialize(master.config, files().saved.c_str()), IVICONFIG_SUCCESS,
                  "saving the master after the import");
    IviHandle again = 0;
    requireStatus(IviConfig_Initialize(&again), IVICONFIG_SUCCESS, "IviConfig_Initialize");
    requireStatus(IviConfig_Deserialize(again, files().saved.c_str()), IVICONFIG_SUCCESS,
                  "loading the saved master");
    requireSameContent(imported, describeReleasingHandles(again), "the saved master loads the same");
    requireStatus(IviConfig_Close(again), IVICONFIG_SUCCESS, "closing the saved master");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    writeWholeFile(files().source, data, size);
    Master master = openMaster();
    std::size_t handlesOfMaster = liveHandles();
    importInWorkFolder(master);
    require(liveHandles() == handlesOfMaster,
            "the import releases every handle it took");
    checkMasterSavesAndLoads(master);
    requireStatus(IviConfig_DisposeHandle(master.modules), IVICONFIG_SUCCESS, "dispose modules");
    requireStatus(IviConfig_DisposeHandle(master.apis), IVICONFIG_SUCCESS, "dispose APIs");
    requireStatus(IviConfig_Close(master.config), IVICONFIG_SUCCESS, "closing the master");
    require(liveHandles() == 0, "no handle outlives its configuration");
    return 0;
}
