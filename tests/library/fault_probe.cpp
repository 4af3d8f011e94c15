// Runs a fixed sequence of library calls on the fault-injection build and prints each call's
// status (and error text on failure), one line per call, for fault_injection_test.cpp.
#include "kestrum/config_server.h"

#include <cstdio>
#include <cstring>

namespace
{

void report(const char *operation, IviStatus status)
{
    // The status is printed as eight hex digits, so a failure prints its full error code.
    std::printf("%s -> 0x%08X", operation, static_cast<unsigned>(status));
    // On failure the error text is appended. It is cut to fit a 256-byte buffer.
    if (status != IVICONFIG_SUCCESS) {
        char text[256] = "";
        IviConfig_GetError(sizeof text, text);
        std::printf(" %s", text);
    }
    std::printf("\n");
}

int runSequence()
{
    // One module variable is reused by all three creates. count starts at -1, so a failed count
    // call prints -1.
    IviHandle config = 0;
    IviHandle modules = 0;
    IviHandle module = 0;
    IviInt32 count = -1;
    report("Initialize", IviConfig_Initialize(&config));
    report("GetModules", IviConfig_GetConfigStoreSoftwareModuleCollection(config, &modules));
    report("CreateA", IviConfig_CreateSoftwareModule(modules, "a", &module));
    report("CreateB", IviConfig_CreateSoftwareModule(modules, "b", &module));
    report("CreateC", IviConfig_CreateSoftwareModule(modules, "c", &module));
    report("Count", IviConfig_GetSoftwareModuleCount(modules, &count));
    std::printf("count %d\n", static_cast<int>(count));
    report("Close", IviConfig_Close(config));
    return 0;
}

int runSave(const char *path)
{
    // The same path is loaded and then saved, with the module "probe" added between the two, so a
    // changed master is seen as a conflict.
    IviHandle config = 0;
    IviHandle modules = 0;
    IviHandle module = 0;
    report("Initialize", IviConfig_Initialize(&config));
    report("Deserialize", IviConfig_Deserialize(config, path));
    report("GetModules", IviConfig_GetConfigStoreSoftwareModuleCollection(config, &modules));
    report("Create", IviConfig_CreateSoftwareModule(modules, "probe", &module));
    report("Serialize", IviConfig_Serialize(config, path));
    report("Close", IviConfig_Close(config));
    return 0;
}

// Handles handed out and disposed, so that the most live at once exceeds those live at the close.
int runHandles()
{
    // The peak is reached after CreateB (configuration, modules, a and b). Disposing a and b
    // before CreateC leaves three handles live at Close.
    IviHandle config = 0;
    IviHandle modules = 0;
    IviHandle a = 0;
    IviHandle b = 0;
    IviHandle c = 0;
    report("Initialize", IviConfig_Initialize(&config));
    report("GetModules", IviConfig_GetConfigStoreSoftwareModuleCollection(config, &modules));
    report("CreateA", IviConfig_CreateSoftwareModule(modules, "a", &a));
    report("CreateB", IviConfig_CreateSoftwareModule(modules, "b", &b));
    report("DisposeA", IviConfig_DisposeHandle(a));
    report("DisposeB", IviConfig_DisposeHandle(b));
    report("CreateC", IviConfig_CreateSoftwareModule(modules, "c", &c));
    report("Close", IviConfig_Close(config));
    return 0;
}

int runFirstError()
{
    // The buffer is pre-filled with "untouched" to show whether GetError writes to it. The call
    // comes first in the process, before any failure.
    char text[16] = "untouched";
    IviStatus status = IviConfig_GetError(sizeof text, text);
    std::printf("GetError -> 0x%08X '%s'\n", static_cast<unsigned>(status), text);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Each mode needs an exact argument count. Anything else prints the usage and exits with 2.
    if (argc == 2 && std::strcmp(argv[1], "sequence") == 0)
        return runSequence();
    if (argc == 3 && std::strcmp(argv[1], "save") == 0)
        return runSave(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "handles") == 0)
        return runHandles();
    if (argc == 2 && std::strcmp(argv[1], "first-error") == 0)
        return runFirstError();
    std::fprintf(stderr, "usage: fault_probe sequence | save PATH | handles | first-error\n");
    return 2;
}
