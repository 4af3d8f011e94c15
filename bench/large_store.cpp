/*
 * Builds benchmark stores in two ways: generateLargeStore drives the library's create and set
 * calls to build modules with data components and serializes them, while generateHostileStore
 * writes the XML text directly. Every library call goes through check, which turns a status into a
 * flag and prints the failed step with the library's error text. Each builder threads one ok flag
 * through its steps with short-circuit &&, so the first failure stops further work. Handles come
 * from OwnedHandle through receive(), and the builders dispose each child handle before the handle
 * it was fetched from.
 */
#include "large_store.h"

#include "store/linked_library.h"
#include "store/owned_handle.h"
#include "store/store_reading.h"

#include <cstdio>
#include <fstream>

// The flag lets callers chain steps with &&. On failure, standard error gets the step's name and
// libraryError(), as in "serialize failed: ...".
bool check(IviStatus status, const char *what)
{
    if (status == IVICONFIG_SUCCESS)
        return true;
    std::fprintf(stderr, "%s failed: %s\n", what, libraryError().c_str());
    return false;
}

namespace
{

bool setText(IviHandle component, IviInt32 property, const std::string &text)
{
    return check(IviConfig_SetDataComponentPropertyViString(component, property, text.c_str()),
                 "set component text");
}

bool addComponent(IviHandle collection, int module, int index)
{
    // The type cycles through the four simple types by index, so index 5 gives INTEGER and every
    // run of four components covers each type.
    static const IviInt32 types[] = {IVICONFIG_VAL_TYPE_STRING, IVICONFIG_VAL_TYPE_INTEGER,
                                     IVICONFIG_VAL_TYPE_REAL, IVICONFIG_VAL_TYPE_BOOLEAN};
    IviInt32 type = types[index % 4];
    // Index 5 is named "Setting5_Channel1". Names are unique within a module because the full
    // index is part of them.
    std::string name = "Setting" + std::to_string(index) + "_Channel" + std::to_string(index % 4);
    OwnedHandle owned;
    if (!check(IviConfig_CreateDataComponent(collection, type, name.c_str(), owned.receive()),
               "create component"))
        return false;
    IviHandle component = owned.get();
    constexpr IviInt32 value = IVICONFIG_VAL_DATA_COMPONENT_VALUE;
    bool ok = true;
    if (type == IVICONFIG_VAL_TYPE_STRING)
        ok = setText(component, value,
                     "TCPIP0::192.168." + std::to_string(module % 256) + "." +
                         std::to_string(index) + "::inst0::INSTR");
    else if (type == IVICONFIG_VAL_TYPE_INTEGER)
        ok = IviConfig_SetDataComponentPropertyViInt32(component, value, module * 31 + index) == 0;
    else if (type == IVICONFIG_VAL_TYPE_REAL)
        ok = IviConfig_SetDataComponentPropertyViReal64(component, value, 0.1 * (module + index)) ==
             0;
    else
        ok = IviConfig_SetDataComponentPropertyViBoolean(component, value, index % 2) == 0;
    // Short-circuiting stops at the first failed setter, and it skips all of them when the value
    // could not be set.
    ok = ok &&
         setText(component, IVICONFIG_VAL_DATA_COMPONENT_DESCRIPTION,
                 "Selects how channel " + std::to_string(index % 4) +
                     " of the instrument measures: range, resolution and the trigger source "
                     "used when a session starts.") &&
         setText(component, IVICONFIG_VAL_DATA_COMPONENT_HELP_FILE_PATH,
                 "C:\\Program Files\\Vendor\\Driver" + std::to_string(module) + "\\help.chm") &&
         setText(component, IVICONFIG_VAL_DATA_COMPONENT_USED_IN_SESSION, "Optional") &&
         IviConfig_SetDataComponentPropertyViInt32(
             component, IVICONFIG_VAL_DATA_COMPONENT_HELP_CONTEXT_ID, 1000 + index) == 0;
    // dispose() is the left operand, so it runs even when a setter failed; with the operands
    // swapped it would be skipped.
    return check(owned.dispose(), "dispose") && ok;
}

bool addModule(IviHandle modules, int module, int componentsPerModule)
{
    std::string name = "vendor_driver_" + std::to_string(module);
    OwnedHandle owned;
    if (!check(IviConfig_CreateSoftwareModule(modules, name.c_str(), owned.receive()),
               "create module"))
        return false;
    IviHandle handle = owned.get();
    constexpr IviInt32 description = IVICONFIG_VAL_CONFIG_COMPONENT_DESCRIPTION;
    bool ok =
        check(IviConfig_SetSoftwareModulePropertyViString(
                  handle, description,
                  "IVI driver for the vendor's 34-series digital multimeters and switch units"),
              "module description") &&
        check(IviConfig_SetSoftwareModulePropertyViString(handle, IVICONFIG_VAL_SW_MODULE_PATH_64,
                                                          (name + "_64.dll").c_str()),
              "module path") &&
        check(IviConfig_SetSoftwareModulePropertyViString(handle, IVICONFIG_VAL_SW_MODULE_PREFIX,
                                                          name.c_str()),
              "module prefix");
    OwnedHandle components;
    // If setting any of the three module texts failed, the collection is not fetched and the loop
    // below runs no iteration.
    ok = ok &&
         check(IviConfig_GetConfigComponentDataComponentCollection(handle, components.receive()),
               "component collection");
    for (int index = 0; ok && index < componentsPerModule; ++index)
        ok = addComponent(components.get(), module, index);
    // The components collection is disposed before the module it was fetched from. After any
    // earlier failure, neither disposal runs here.
    return ok && check(components.dispose(), "dispose") && check(owned.dispose(), "dispose");
}

} // namespace

bool generateLargeStore(const std::string &path, int moduleCount, int componentsPerModule)
{
    useLinkedLibrary();
    IviHandle config = 0;
    OwnedHandle owned;
    // Both steps must succeed before any module is added.
    if (!check(IviConfig_Initialize(&config), "initialize") ||
        !check(IviConfig_GetConfigStoreSoftwareModuleCollection(config, owned.receive()),
               "modules"))
        return false;
    IviHandle modules = owned.get();
    bool ok = true;
    // Modules are numbered from 0. The loop stops at the first module that fails, and later
    // modules are never built.
    for (int module = 0; ok && module < moduleCount; ++module)
        ok = addModule(modules, module, componentsPerModule);
    // The store is written while the collection handle is still open. The handle is disposed only
    // after a successful save.
    ok = ok && check(IviConfig_Serialize(config, path.c_str()), "serialize") &&
         check(owned.dispose(), "dispose");
    // Close is the left operand, so it runs whatever ok holds, and the configuration is released
    // after a failed build too.
    return check(IviConfig_Close(config), "close") && ok;
}

bool generateHostileStore(const std::string &path, int moduleCount, int unknownBytes)
{
    // The notes attribute, unknownBytes 'n' characters long, is the part the library does not
    // know. Every module points at it through ref "p1", so 3,000 modules share one 300 KB value.
    std::ofstream file(path, std::ios::binary);
    file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ConfigurationStore>\n"
            "  <PublishedAPIs>\n    <PublishedAPI id=\"p1\" name=\"IviDmm\" type=\"IVI-C\" "
            "majorVersion=\"4\" minorVersion=\"1\" notes=\""
         << std::string(static_cast<std::size_t>(unknownBytes), 'n')
         << "\" />\n  </PublishedAPIs>\n  <SoftwareModules>\n";
    for (int module = 0; module < moduleCount; ++module)
        file << "    <SoftwareModule name=\"vendor_driver_" << module
             << "\" description=\"IVI driver\">\n      <PublishedAPIRef ref=\"p1\" />\n"
                "    </SoftwareModule>\n";
    file << "  </SoftwareModules>\n</ConfigurationStore>\n";
    file.close();
    // Testing the stream after close catches failures of the buffered writes and of the close
    // itself, since the writes above are not checked one by one.
    if (!file)
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return static_cast<bool>(file);
}
