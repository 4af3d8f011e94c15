/*
 * Builds IVI configuration store files from plain spec values for the tests, and reads store files
 * back into the same specs. writeStore initializes a configuration through the linked library and
 * writes every Published API before any module, so that each module's references can be looked up
 * among them by name, type and version; each module then gets its properties, its data components
 * (structures recursively) and its references, and the configuration is serialized to the file.
 * readStore goes the other way through readStoreFile, turning the store layer's content into
 * specs. describe renders specs as lines of text, so two stores can be compared and shown in a
 * failure message. Every library call whose status is checked goes through check, which records a
 * non-fatal test failure and lets the writing go on.
 */
#include "store_model.h"

#include "kestrum/config_server.h"
#include "store/linked_library.h"
#include "store/owned_handle.h"
#include "store/store_reading.h"
#include "store/text_read.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

// IviConfig_CreateStructure needs a first component's name and type, so every structure is created
// with this placeholder and it is destroyed once the spec's children are written; a spec child of
// the same name would be looked up by the same name.
const char *const temporaryFirstName = "kestrum-test-first-component";

// Records a non-fatal failure with the library's last error and returns, so callers go on with
// whatever handles they hold and one failure may be followed by others from later calls.
void check(IviStatus status, const char *what)
{
    if (status != IVICONFIG_SUCCESS)
        ADD_FAILURE() << what << " failed: " << libraryError();
}

// Answers an empty text when the read fails, after check has recorded the failure.
std::string readApiText(IviHandle item, IviInt32 id)
{
    std::string text;
    check(readText(IviConfig_GetPublishedAPIPropertyViString, item, id, text), "reading a text");
    return text;
}

// Any name other than the three, "String" included, maps to the string type; "Structure" never
// reaches here, since writeComponents hands structures to writeStructure first.
IviInt32 typeNumber(const std::string &type)
{
    if (type == "Boolean")
        return IVICONFIG_VAL_TYPE_BOOLEAN;
    if (type == "Integer")
        return IVICONFIG_VAL_TYPE_INTEGER;
    if (type == "Real")
        return IVICONFIG_VAL_TYPE_REAL;
    return IVICONFIG_VAL_TYPE_STRING;
}

void writeComponents(IviHandle collection, const std::vector<ComponentSpec> &components);

// Only the field that matches the type is written; a type name outside these four leaves the value
// as the library created it.
void writeValue(IviHandle item, const ComponentSpec &c)
{
    const IviInt32 id = IVICONFIG_VAL_DATA_COMPONENT_VALUE;
    if (c.type == "String")
        check(IviConfig_SetDataComponentPropertyViString(item, id, c.text.c_str()), "value");
    else if (c.type == "Integer")
        check(IviConfig_SetDataComponentPropertyViInt32(item, id, c.integer), "value");
    else if (c.type == "Boolean")
        check(IviConfig_SetDataComponentPropertyViBoolean(item, id, c.boolean), "value");
    else if (c.type == "Real")
        check(IviConfig_SetDataComponentPropertyViReal64(item, id, c.real), "value");
}

// All six properties are written for every component, so a spec's defaults (empty texts, zero,
// false) go into the store too rather than being left to the library.
void writeComponentProperties(IviHandle item, const ComponentSpec &c)
{
    check(IviConfig_SetDataComponentPropertyViString(item, IVICONFIG_VAL_DATA_COMPONENT_DESCRIPTION,
                                                     c.description.c_str()),
          "description");
    check(IviConfig_SetDataComponentPropertyViString(
              item, IVICONFIG_VAL_DATA_COMPONENT_USED_IN_SESSION, c.usedInSession.c_str()),
          "used in session");
    check(IviConfig_SetDataComponentPropertyViString(
              item, IVICONFIG_VAL_DATA_COMPONENT_HELP_FILE_PATH, c.helpFilePath.c_str()),
          "help file path");
    check(IviConfig_SetDataComponentPropertyViString(
              item, IVICONFIG_VAL_DATA_COMPONENT_SW_MODULE_KEY, c.swModuleKey.c_str()),
          "software module key");
    check(IviConfig_SetDataComponentPropertyViInt32(
              item, IVICONFIG_VAL_DATA_COMPONENT_HELP_CONTEXT_ID, c.helpContextId),
          "help context id");
    check(IviConfig_SetDataComponentPropertyViBoolean(item, IVICONFIG_VAL_DATA_COMPONENT_READ_ONLY,
                                                      c.readOnly),
          "read-only");
}

// Order matters: create with the placeholder, write the structure's own properties, write the real
// children into its collection, then find and destroy the placeholder, so only the spec's children
// remain; nested structures recurse through writeComponents.
void writeStructure(IviHandle collection, const ComponentSpec &c)
{
    OwnedHandle item;
    OwnedHandle children;
    OwnedHandle first;
    check(IviConfig_CreateStructure(collection, c.name.c_str(), IVICONFIG_VAL_TYPE_STRING,
                                    temporaryFirstName, item.receive()),
          "creating a structure");
    writeComponentProperties(item.get(), c);
    check(IviConfig_GetStructureDataComponentCollection(item.get(), children.receive()),
          "structure collection");
    writeComponents(children.get(), c.children);
    check(IviConfig_GetDataComponentItemByName(children.get(), temporaryFirstName, first.receive()),
          "first");
    check(IviConfig_DestroyDataComponent(children.get(), first.get()),
          "removing the first component");
}

// Components are created in spec order, each with its value before its properties.
void writeComponents(IviHandle collection, const std::vector<ComponentSpec> &components)
{
    for (const ComponentSpec &c : components) {
        if (c.type == "Structure") {
            writeStructure(collection, c);
            continue;
        }
        OwnedHandle item;
        check(IviConfig_CreateDataComponent(collection, typeNumber(c.type), c.name.c_str(),
                                            item.receive()),
              "creating a data component");
        writeValue(item.get(), c);
        writeComponentProperties(item.get(), c);
    }
}

// Indices run from 1 to count; name, type, major and minor must all match. The two version reads
// are not checked, so a failed read compares as 0. When nothing matches it answers an empty handle
// after recording a failure, and writeModule still passes that handle on.
OwnedHandle findPublishedAPI(IviHandle collection, const PublishedAPISpec &wanted)
{
    IviInt32 count = 0;
    check(IviConfig_GetPublishedAPICount(collection, &count), "counting Published APIs");
    for (IviInt32 i = 1; i <= count; ++i) {
        OwnedHandle item;
        IviInt32 major = 0;
        IviInt32 minor = 0;
        check(IviConfig_GetPublishedAPIItemByIndex(collection, i, item.receive()), "Published API");
        IviConfig_GetPublishedAPIPropertyViInt32(item.get(),
                                                 IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION, &major);
        IviConfig_GetPublishedAPIPropertyViInt32(item.get(),
                                                 IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION, &minor);
        if (readApiText(item.get(), IVICONFIG_VAL_PUBLISHED_API_NAME) == wanted.name &&
            readApiText(item.get(), IVICONFIG_VAL_PUBLISHED_API_TYPE) == wanted.type &&
            major == wanted.major && minor == wanted.minor)
            return item;
    }
    ADD_FAILURE() << "a reference names a Published API the store does not hold: " << wanted.name;
    return OwnedHandle();
}

// The module's field for each of the store layer's module properties.
const std::string &moduleField(const ModuleSpec &m, int property)
{
    // The table is built on each call and indexed by the store layer's property numbers; property
    // must lie in [0, modulePropertyCount) and each index must be one of those set here.
    const std::string *fields[modulePropertyCount] = {};
    fields[moduleDescription] = &m.description;
    fields[modulePrefix] = &m.prefix;
    fields[moduleProgId] = &m.progId;
    fields[moduleSupportedInstrumentModels] = &m.models;
    fields[modulePath32] = &m.path32;
    fields[modulePath64] = &m.path64;
    fields[moduleAssemblyQualifiedClassName] = &m.className;
    return *fields[property];
}

std::string &moduleField(ModuleSpec &m, int property)
{
    // m is not const here, so writing through the result writes m's own field; moduleSpec relies
    // on this to fill every field by index.
    return const_cast<std::string &>(moduleField(static_cast<const ModuleSpec &>(m), property));
}

// Each property is written under its library id from modulePropertyInfo, taken from the field at
// the same index.
void writeModuleProperties(IviHandle module, const ModuleSpec &m)
{
    for (int p = 0; p < modulePropertyCount; ++p)
        check(IviConfig_SetSoftwareModulePropertyViString(module, modulePropertyInfo[p].id,
                                                          moduleField(m, p).c_str()),
              "module property");
}

// The references need publishedAPIs already filled, which writeStore does by writing every
// Published API before the first module.
void writeModule(IviHandle modules, IviHandle publishedAPIs, const ModuleSpec &m)
{
    OwnedHandle module;
    OwnedHandle components;
    OwnedHandle references;
    check(IviConfig_CreateSoftwareModule(modules, m.name.c_str(), module.receive()),
          "creating a module");
    writeModuleProperties(module.get(), m);
    check(IviConfig_GetConfigComponentDataComponentCollection(module.get(), components.receive()),
          "components");
    writeComponents(components.get(), m.components);
    check(IviConfig_GetSoftwareModulePublishedAPICollection(module.get(), references.receive()),
          "references");
    for (const PublishedAPISpec &reference : m.references) {
        OwnedHandle api = findPublishedAPI(publishedAPIs, reference);
        check(IviConfig_AddPublishedAPIReference(references.get(), api.get()),
              "adding a reference");
    }
}

void writePublishedAPI(IviHandle collection, const PublishedAPISpec &api)
{
    OwnedHandle item;
    check(IviConfig_CreatePublishedAPI(collection, api.name.c_str(), api.type.c_str(),
                                       item.receive()),
          "creating a Published API");
    // An unversioned Published API keeps whatever version the library gives a new one; a reference
    // to it still matches on the spec's major and minor.
    if (!api.versioned)
        return;
    check(IviConfig_SetPublishedAPIPropertyViInt32(
              item.get(), IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION, api.major),
          "major version");
    check(IviConfig_SetPublishedAPIPropertyViInt32(
              item.get(), IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION, api.minor),
          "minor version");
}

PublishedAPISpec publishedAPISpec(const PublishedApi &api)
{
    PublishedAPISpec spec;
    spec.name = api.name;
    spec.type = api.type;
    spec.major = api.major;
    spec.minor = api.minor;
    return spec;
}

std::vector<PublishedAPISpec> publishedAPISpecs(const std::vector<PublishedApi> &apis)
{
    std::vector<PublishedAPISpec> specs;
    for (const PublishedApi &api : apis)
        specs.push_back(publishedAPISpec(api));
    return specs;
}

// Every value field is copied whatever the type, but describe shows only the one that matches the
// type; children are converted recursively.
ComponentSpec componentSpec(const DataComponent &component)
{
    ComponentSpec c;
    c.name = component.name;
    c.type = component.type;
    c.text = component.value.text;
    c.integer = component.value.integer;
    c.boolean = component.value.logical;
    c.real = component.value.real;
    c.description = component.description;
    c.usedInSession = component.usedInSession;
    c.helpFilePath = component.helpFilePath;
    c.swModuleKey = component.softwareModuleKey;
    c.helpContextId = component.helpContextId;
    c.readOnly = component.readOnly;
    for (const DataComponent &child : component.children)
        c.children.push_back(componentSpec(child));
    return c;
}

// Each of the store layer's properties lands in the spec field of the same index through
// moduleField.
ModuleSpec moduleSpec(const SoftwareModule &module)
{
    ModuleSpec m;
    m.name = module.name;
    for (int p = 0; p < modulePropertyCount; ++p)
        moduleField(m, p) = module.properties[p];
    m.references = publishedAPISpecs(module.references);
    for (const DataComponent &component : module.components)
        m.components.push_back(componentSpec(component));
    return m;
}

// %.17g gives enough digits for any double to read back to the same value, so two descriptions
// differ whenever the values do; for example 0.1 prints as 0.10000000000000001.
std::string realText(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Each level of nesting adds two spaces; a structure shows no value, only its bracketed
// properties, then its children on the following lines.
void describeComponents(std::ostringstream &out, const std::vector<ComponentSpec> &components,
                        const std::string &indent)
{
    for (const ComponentSpec &c : components) {
        out << indent << c.type << " '" << c.name << "'";
        if (c.type == "String")
            out << " = '" << c.text << "'";
        else if (c.type == "Integer")
            out << " = " << c.integer;
        else if (c.type == "Boolean")
            out << " = " << (c.boolean ? "true" : "false");
        else if (c.type == "Real")
            out << " = " << realText(c.real);
        out << " [description '" << c.description << "', used in session '" << c.usedInSession
            << "', help file '" << c.helpFilePath << "', key '" << c.swModuleKey
            << "', help context " << c.helpContextId << ", read-only " << c.readOnly << "]\n";
        describeComponents(out, c.children, indent + "  ");
    }
}

void describeAPI(std::ostringstream &out, const PublishedAPISpec &api)
{
    out << "'" << api.name << "' '" << api.type << "' " << api.major << "." << api.minor << "\n";
}

} // namespace

std::string numbered(const std::string &prefix, long long number)
{
    // Appended rather than "prefix + std::to_string(number)", which GCC 12 at -O3 wrongly warns
    // may copy overlapping memory.
    std::string name = prefix;
    // For example numbered("module", 3) answers "module3".
    return name.append(std::to_string(number));
}

ComponentSpec stringComponent(const std::string &name, const std::string &value)
{
    // Designated initializers: every field not named keeps ComponentSpec's default.
    return {.name = name, .type = "String", .text = value};
}

ComponentSpec integerComponent(const std::string &name, int32_t value)
{
    return {.name = name, .type = "Integer", .integer = value};
}

ComponentSpec booleanComponent(const std::string &name, bool value)
{
    return {.name = name, .type = "Boolean", .boolean = value};
}

ComponentSpec realComponent(const std::string &name, double value)
{
    return {.name = name, .type = "Real", .real = value};
}

ComponentSpec structure(const std::string &name, std::vector<ComponentSpec> children)
{
    return {.name = name, .type = "Structure", .children = std::move(children)};
}

// The linked library is selected before the first IviConfig call, and the file's folder is created
// so that serializing can write the file there.
void writeStore(const fs::path &file, const StoreSpec &store)
{
    useLinkedLibrary();
    fs::create_directories(file.parent_path());
    OwnedConfiguration config;
    OwnedHandle modules;
    OwnedHandle apis;
    check(IviConfig_Initialize(config.receive()), "initializing");
    check(IviConfig_GetConfigStoreSoftwareModuleCollection(config.get(), modules.receive()),
          "modules");
    check(IviConfig_GetConfigStorePublishedAPICollection(config.get(), apis.receive()),
          "Published APIs");
    for (const PublishedAPISpec &api : store.publishedAPIs)
        writePublishedAPI(apis.get(), api);
    for (const ModuleSpec &module : store.modules)
        writeModule(modules.get(), apis.get(), module);
    check(IviConfig_Serialize(config.get(), file.string().c_str()), "writing the store");
    // The collection handles are released here, before the configuration that owns them, which is
    // destroyed when config leaves scope.
    modules.dispose();
    apis.dispose();
}

// On a failed read a failure is recorded and the specs come from whatever content holds.
StoreSpec readStore(const fs::path &file)
{
    useLinkedLibrary();
    StoreContent content;
    std::string error;
    if (!readStoreFile(file.string(), content, error))
        ADD_FAILURE() << "reading the store " << file.string() << " failed: " << error;
    StoreSpec store;
    store.publishedAPIs = publishedAPISpecs(content.publishedApis);
    for (const SoftwareModule &module : content.modules)
        store.modules.push_back(moduleSpec(module));
    return store;
}

// Published APIs come first, then each module's line, its references indented two spaces, and its
// components at two spaces and deeper.
std::string describe(const StoreSpec &store)
{
    std::ostringstream out;
    for (const PublishedAPISpec &api : store.publishedAPIs) {
        out << "Published API ";
        describeAPI(out, api);
    }
    for (const ModuleSpec &m : store.modules) {
        out << "Module '" << m.name << "' [description '" << m.description << "', path32 '"
            << m.path32 << "', path64 '" << m.path64 << "', prefix '" << m.prefix << "', progId '"
            << m.progId << "', models '" << m.models << "', class '" << m.className << "']\n";
        for (const PublishedAPISpec &reference : m.references) {
            out << "  refers to ";
            describeAPI(out, reference);
        }
        describeComponents(out, m.components, "  ");
    }
    return out.str();
}
