/*
 * Reads a loaded store through the library's function table `server` into StoreContent: Published
 * APIs, software modules with their properties, references and nested data components. Each
 * collection is counted, then each item is fetched by a 1-based index and read, and its handle is
 * disposed of before the next. Every read stops at the first failure, leaving an error that names
 * what was being read, followed by the library's text. loadStore makes and fills a configuration
 * handle, and closeStore releases it. readStoreContent, readModuleNamed and countModules need a
 * loaded handle; readStoreFile loads, reads and closes in one call.
 */
#include "store_reading.h"

#include "entry_points.h"

#include <cstring>
#include <vector>

namespace
{

// Texts are read into one buffer that grows when a value does not fit, up to this size.
const size_t firstTextBufferSize = 1024;
// With the factor of 4 from 1024 bytes, the sizes run 1K, 4K, 16K and so on up to this 64 MiB in
// nine steps. A value too long even then is reported as a failure.
const size_t maxTextBufferSize = 64u << 20;

using TextGetter = IviStatus(IVICONFIG_CALL *)(IviHandle, IviInt32, IviInt32, char *);

// Each read names what it reads, so that a failure says where it happened.
struct Reading {
    // A reference to the caller's string, so failures write straight into it; a Reading must not
    // outlive that string.
    std::string &error;
};

// True on failure, which is why successes are written as !failed. On success, `error` is left
// untouched.
bool failed(Reading &reading, IviStatus status, const std::string &what)
{
    if (status == IVICONFIG_SUCCESS)
        return false;
    reading.error = what;
    reading.error.append(": ").append(libraryError());
    return true;
}

bool readText(Reading &reading, TextGetter get, IviHandle item, IviInt32 id, std::string &text,
              const std::string &what)
{
    // Static, so one buffer serves every call and keeps the largest size it has grown to.
    static std::vector<char> buffer(firstTextBufferSize);
    for (;;) {
        // Cleared first, so a getter that succeeds without writing gives empty text.
        buffer[0] = '\0';
        IviStatus status = get(item, id, static_cast<IviInt32>(buffer.size()), buffer.data());
        if (status == IVICONFIG_ERROR_VALUE_TOO_LONG && buffer.size() < maxTextBufferSize) {
            buffer.resize(buffer.size() * 4);
            continue;
        }
        if (failed(reading, status, what))
            return false;
        // strnlen bounds the length by the buffer size, so text with no terminator cannot be read
        // past the end.
        text.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
        return true;
    }
}

bool readPublishedApi(Reading &reading, IviHandle item, PublishedApi &api)
{
    const std::string what = "reading a Published API";
    TextGetter get = server.GetPublishedAPIPropertyViString;
    return readText(reading, get, item, IVICONFIG_VAL_PUBLISHED_API_NAME, api.name, what) &&
           readText(reading, get, item, IVICONFIG_VAL_PUBLISHED_API_TYPE, api.type, what) &&
           !failed(reading,
                   server.GetPublishedAPIPropertyViInt32(
                       item, IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION, &api.major),
                   what) &&
           !failed(reading,
                   server.GetPublishedAPIPropertyViInt32(
                       item, IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION, &api.minor),
                   what);
}

bool readPublishedApis(Reading &reading, IviHandle collection, std::vector<PublishedApi> &apis)
{
    IviInt32 count = 0;
    if (failed(reading, server.GetPublishedAPICount(collection, &count), "counting Published APIs"))
        return false;
    // A negative count is taken as zero, and the loop does not run.
    apis.resize(count > 0 ? static_cast<size_t>(count) : 0);
    for (IviInt32 i = 0; i < count; ++i) {
        IviHandle item = 0;
        // The library counts items from 1.
        if (failed(reading, server.GetPublishedAPIItemByIndex(collection, i + 1, &item),
                   "fetching a Published API"))
            return false;
        bool read = readPublishedApi(reading, item, apis[static_cast<size_t>(i)]);
        // Disposed whether or not the read succeeded, and before any return.
        server.DisposeHandle(item);
        if (!read)
            return false;
    }
    return true;
}

// Declared ahead because structures nest: readComponents, readComponent and readStructure call one
// another.
bool readComponents(Reading &reading, IviHandle collection, std::vector<DataComponent> &components,
                    const std::string &where);

bool readValue(Reading &reading, IviHandle item, DataComponent &component, const std::string &what)
{
    const IviInt32 id = IVICONFIG_VAL_DATA_COMPONENT_VALUE;
    Value &value = component.value;
    // The type must match exactly. Any other type, structures included, leaves the value as it was
    // and still succeeds.
    if (component.type == "String") {
        value.kind = ValueKind::text;
        return readText(reading, server.GetDataComponentPropertyViString, item, id, value.text,
                        what);
    }
    if (component.type == "Integer") {
        value.kind = ValueKind::integer;
        return !failed(reading, server.GetDataComponentPropertyViInt32(item, id, &value.integer),
                       what);
    }
    if (component.type == "Boolean") {
        IviBoolean flag = 0;
        value.kind = ValueKind::logical;
        bool read =
            !failed(reading, server.GetDataComponentPropertyViBoolean(item, id, &flag), what);
        // Set even when the call failed, in which case the flag is still 0 and reads as false.
        value.logical = flag != 0;
        return read;
    }
    if (component.type == "Real") {
        value.kind = ValueKind::real;
        return !failed(reading, server.GetDataComponentPropertyViReal64(item, id, &value.real),
                       what);
    }
    return true;
}

bool readComponentTexts(Reading &reading, IviHandle item, DataComponent &component,
                        const std::string &what)
{
    TextGetter get = server.GetDataComponentPropertyViString;
    return readText(reading, get, item, IVICONFIG_VAL_DATA_COMPONENT_DESCRIPTION,
                    component.description, what) &&
           readText(reading, get, item, IVICONFIG_VAL_DATA_COMPONENT_HELP_FILE_PATH,
                    component.helpFilePath, what) &&
           readText(reading, get, item, IVICONFIG_VAL_DATA_COMPONENT_SW_MODULE_KEY,
                    component.softwareModuleKey, what) &&
           readText(reading, get, item, IVICONFIG_VAL_DATA_COMPONENT_USED_IN_SESSION,
                    component.usedInSession, what);
}

bool readComponentNumbers(Reading &reading, IviHandle item, DataComponent &component,
                          const std::string &what)
{
    IviBoolean readOnly = 0;
    bool read =
        !failed(reading,
                server.GetDataComponentPropertyViInt32(
                    item, IVICONFIG_VAL_DATA_COMPONENT_HELP_CONTEXT_ID, &component.helpContextId),
                what) &&
        !failed(reading,
                server.GetDataComponentPropertyViBoolean(
                    item, IVICONFIG_VAL_DATA_COMPONENT_READ_ONLY, &readOnly),
                what);
    // As for the value, readOnly is still 0 and gives false when either call failed.
    component.readOnly = readOnly != 0;
    return read;
}

bool readStructure(Reading &reading, IviHandle item, DataComponent &component,
                   const std::string &what)
{
    IviHandle children = 0;
    if (failed(reading, server.GetStructureDataComponentCollection(item, &children), what))
        return false;
    // readComponent passes its `where` in as `what`, so nested components are named as belonging
    // to the module, not to their parent.
    bool read = readComponents(reading, children, component.children, what);
    server.DisposeHandle(children);
    return read;
}

bool readComponent(Reading &reading, IviHandle item, DataComponent &component,
                   const std::string &where)
{
    TextGetter get = server.GetDataComponentPropertyViString;
    std::string what = "reading a data component of " + where;
    // The name is read first so that every later message can name the component.
    if (!readText(reading, get, item, IVICONFIG_VAL_DATA_COMPONENT_NAME, component.name, what))
        return false;
    what = "reading the data component '" + component.name + "' of " + where;
    return readText(reading, get, item, IVICONFIG_VAL_DATA_COMPONENT_TYPE, component.type, what) &&
           readComponentTexts(reading, item, component, what) &&
           readComponentNumbers(reading, item, component, what) &&
           readValue(reading, item, component, what) &&
           (!isStructure(component) || readStructure(reading, item, component, where));
}

bool readComponents(Reading &reading, IviHandle collection, std::vector<DataComponent> &components,
                    const std::string &where)
{
    IviInt32 count = 0;
    if (failed(reading, server.GetDataComponentCount(collection, &count),
               "counting the data components of " + where))
        return false;
    components.resize(count > 0 ? static_cast<size_t>(count) : 0);
    for (IviInt32 i = 0; i < count; ++i) {
        IviHandle item = 0;
        if (failed(reading, server.GetDataComponentItemByIndex(collection, i + 1, &item),
                   "fetching a data component of " + where))
            return false;
        bool read = readComponent(reading, item, components[static_cast<size_t>(i)], where);
        server.DisposeHandle(item);
        if (!read)
            return false;
    }
    return true;
}

bool readModuleParts(Reading &reading, IviHandle item, SoftwareModule &module)
{
    std::string where = "the software module '" + module.name + "'";
    // Each module property is fetched by the library id its modulePropertyInfo row gives.
    for (int p = 0; p < modulePropertyCount; ++p)
        if (!readText(reading, server.GetSoftwareModulePropertyViString, item,
                      modulePropertyInfo[p].id, module.properties[p], "reading " + where))
            return false;
    IviHandle references = 0;
    IviHandle components = 0;
    bool read =
        !failed(reading, server.GetSoftwareModulePublishedAPICollection(item, &references),
                "fetching the Published API references of " + where) &&
        readPublishedApis(reading, references, module.references) &&
        !failed(reading, server.GetConfigComponentDataComponentCollection(item, &components),
                "fetching the data components of " + where) &&
        readComponents(reading, components, module.components, where);
    // Both handles are disposed of on every path, including when a step failed before they were
    // fetched and they are still 0.
    server.DisposeHandle(references);
    server.DisposeHandle(components);
    return read;
}

bool readModule(Reading &reading, IviHandle item, SoftwareModule &module)
{
    // The name comes first because readModuleParts uses it in every message.
    return readText(reading, server.GetSoftwareModulePropertyViString, item,
                    IVICONFIG_VAL_CONFIG_COMPONENT_NAME, module.name,
                    "reading the name of a software module") &&
           readModuleParts(reading, item, module);
}

bool readModules(Reading &reading, IviHandle collection, std::vector<SoftwareModule> &modules)
{
    IviInt32 count = 0;
    if (failed(reading, server.GetSoftwareModuleCount(collection, &count),
               "counting software modules"))
        return false;
    modules.resize(count > 0 ? static_cast<size_t>(count) : 0);
    for (IviInt32 i = 0; i < count; ++i) {
        IviHandle item = 0;
        if (failed(reading, server.GetSoftwareModuleItemByIndex(collection, i + 1, &item),
                   "fetching a software module"))
            return false;
        bool read = readModule(reading, item, modules[static_cast<size_t>(i)]);
        server.DisposeHandle(item);
        if (!read)
            return false;
    }
    return true;
}

} // namespace

std::string libraryError()
{
    char text[1024] = "";
    // The table may lack GetError; the fallback text stands in both that case and a failing call.
    if (server.GetError == nullptr || server.GetError(sizeof text, text) != IVICONFIG_SUCCESS)
        return "(the library gives no error text)";
    // Forces a terminator in case the library filled the whole buffer.
    text[sizeof text - 1] = '\0';
    return text;
}

bool loadStore(const std::string &path, IviHandle &config, std::string &error)
{
    config = 0;
    Reading reading{error};
    if (failed(reading, server.Initialize(&config), "making a configuration"))
        return false;
    if (!failed(reading, server.Deserialize(config, path.c_str()), "loading it"))
        return true;
    // The library's text already names the file and says why.
    error = libraryError();
    closeStore(config);
    // Reset after closing, so a caller never holds a closed handle.
    config = 0;
    return false;
}

void closeStore(IviHandle config)
{
    server.Close(config);
}

// Needs a handle from loadStore. `content` may be partly filled when this returns false.
bool readStoreContent(IviHandle config, StoreContent &content, std::string &error)
{
    Reading reading{error};
    IviHandle apis = 0;
    IviHandle modules = 0;
    bool read = !failed(reading, server.GetConfigStorePublishedAPICollection(config, &apis),
                        "fetching the Published APIs") &&
                readPublishedApis(reading, apis, content.publishedApis) &&
                !failed(reading, server.GetConfigStoreSoftwareModuleCollection(config, &modules),
                        "fetching the software modules") &&
                readModules(reading, modules, content.modules);
    server.DisposeHandle(apis);
    server.DisposeHandle(modules);
    return read;
}

bool readStoreFile(const std::string &path, StoreContent &content, std::string &error)
{
    IviHandle config = 0;
    if (!loadStore(path, config, error))
        return false;
    bool read = readStoreContent(config, content, error);
    closeStore(config);
    return read;
}

ModuleLookup readModuleNamed(IviHandle config, const std::string &name, SoftwareModule &module,
                             std::string &error)
{
    Reading reading{error};
    IviHandle modules = 0;
    IviHandle item = 0;
    if (failed(reading, server.GetConfigStoreSoftwareModuleCollection(config, &modules),
               "fetching the software modules"))
        return ModuleLookup::failed;
    // The status is not passed through failed: any failure or null item counts as notFound, and
    // `error` is left untouched.
    IviStatus status = server.GetSoftwareModuleItemByName(modules, name.c_str(), &item);
    server.DisposeHandle(modules);
    if (status != IVICONFIG_SUCCESS || item == 0)
        return ModuleLookup::notFound;
    bool read = readModule(reading, item, module);
    server.DisposeHandle(item);
    return read ? ModuleLookup::found : ModuleLookup::failed;
}

// `count` holds whatever the library wrote, even when the count call failed.
bool countModules(IviHandle config, int32_t &count, std::string &error)
{
    Reading reading{error};
    IviHandle modules = 0;
    bool counted = !failed(reading, server.GetConfigStoreSoftwareModuleCollection(config, &modules),
                           "fetching the software modules") &&
                   !failed(reading, server.GetSoftwareModuleCount(modules, &count),
                           "counting software modules");
    server.DisposeHandle(modules);
    return counted;
}
