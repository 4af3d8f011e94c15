#include "store_model.h"

#include "kestrum/config_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

const char *const temporaryFirstName = "kestrum-test-first-component";

std::string lastError()
{
    char text[256] = {};
    IviConfig_GetError(sizeof text - 1, text);
    return text;
}

void check(IviStatus status, const char *what)
{
    if (status != IVICONFIG_SUCCESS)
        ADD_FAILURE() << what << " failed: " << lastError();
}

std::string readText(IviStatus (*get)(IviHandle, IviInt32, IviInt32, char *), IviHandle item,
                     IviInt32 id)
{
    char text[4096] = {};
    check(get(item, id, sizeof text, text), "reading a text");
    return text;
}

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

void writeStructure(IviHandle collection, const ComponentSpec &c)
{
    IviHandle item = 0;
    IviHandle children = 0;
    IviHandle first = 0;
    check(IviConfig_CreateStructure(collection, c.name.c_str(), IVICONFIG_VAL_TYPE_STRING,
                                    temporaryFirstName, &item),
          "creating a structure");
    writeComponentProperties(item, c);
    check(IviConfig_GetStructureDataComponentCollection(item, &children), "structure collection");
    writeComponents(children, c.children);
    check(IviConfig_GetDataComponentItemByName(children, temporaryFirstName, &first), "first");
    check(IviConfig_DestroyDataComponent(children, first), "removing the first component");
    IviConfig_DisposeHandle(first);
    IviConfig_DisposeHandle(children);
    IviConfig_DisposeHandle(item);
}

void writeComponents(IviHandle collection, const std::vector<ComponentSpec> &components)
{
    for (const ComponentSpec &c : components) {
        if (c.type == "Structure") {
            writeStructure(collection, c);
            continue;
        }
        IviHandle item = 0;
        check(IviConfig_CreateDataComponent(collection, typeNumber(c.type), c.name.c_str(), &item),
              "creating a data component");
        writeValue(item, c);
        writeComponentProperties(item, c);
        IviConfig_DisposeHandle(item);
    }
}

IviHandle findPublishedAPI(IviHandle collection, const PublishedAPISpec &wanted)
{
    IviInt32 count = 0;
    check(IviConfig_GetPublishedAPICount(collection, &count), "counting Published APIs");
    for (IviInt32 i = 1; i <= count; ++i) {
        IviHandle item = 0;
        IviInt32 major = 0;
        IviInt32 minor = 0;
        check(IviConfig_GetPublishedAPIItemByIndex(collection, i, &item), "Published API");
        IviConfig_GetPublishedAPIPropertyViInt32(item, IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION,
                                                 &major);
        IviConfig_GetPublishedAPIPropertyViInt32(item, IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION,
                                                 &minor);
        if (readText(IviConfig_GetPublishedAPIPropertyViString, item,
                     IVICONFIG_VAL_PUBLISHED_API_NAME) == wanted.name &&
            readText(IviConfig_GetPublishedAPIPropertyViString, item,
                     IVICONFIG_VAL_PUBLISHED_API_TYPE) == wanted.type &&
            major == wanted.major && minor == wanted.minor)
            return item;
        IviConfig_DisposeHandle(item);
    }
    ADD_FAILURE() << "a reference names a Published API the store does not hold: " << wanted.name;
    return 0;
}

void writeModuleProperties(IviHandle module, const ModuleSpec &m)
{
    const std::pair<IviInt32, const std::string *> properties[] = {
        {IVICONFIG_VAL_CONFIG_COMPONENT_DESCRIPTION, &m.description},
        {IVICONFIG_VAL_SW_MODULE_PATH_32, &m.path32},
        {IVICONFIG_VAL_SW_MODULE_PATH_64, &m.path64},
        {IVICONFIG_VAL_SW_MODULE_PREFIX, &m.prefix},
        {IVICONFIG_VAL_SW_MODULE_PROGID, &m.progId},
        {IVICONFIG_VAL_SW_MODULE_SUPPORTED_INSTR_MODELS, &m.models},
        {IVICONFIG_VAL_SW_MODULE_ASMBLY_QLFD_CLASS_NAME, &m.className},
    };
    for (const auto &[id, value] : properties)
        check(IviConfig_SetSoftwareModulePropertyViString(module, id, value->c_str()),
              "module property");
}

void writeModule(IviHandle modules, IviHandle publishedAPIs, const ModuleSpec &m)
{
    IviHandle module = 0;
    IviHandle components = 0;
    IviHandle references = 0;
    check(IviConfig_CreateSoftwareModule(modules, m.name.c_str(), &module), "creating a module");
    writeModuleProperties(module, m);
    check(IviConfig_GetConfigComponentDataComponentCollection(module, &components), "components");
    writeComponents(components, m.components);
    check(IviConfig_GetSoftwareModulePublishedAPICollection(module, &references), "references");
    for (const PublishedAPISpec &reference : m.references) {
        IviHandle api = findPublishedAPI(publishedAPIs, reference);
        check(IviConfig_AddPublishedAPIReference(references, api), "adding a reference");
        IviConfig_DisposeHandle(api);
    }
    IviConfig_DisposeHandle(references);
    IviConfig_DisposeHandle(components);
    IviConfig_DisposeHandle(module);
}

void writePublishedAPI(IviHandle collection, const PublishedAPISpec &api)
{
    IviHandle item = 0;
    check(IviConfig_CreatePublishedAPI(collection, api.name.c_str(), api.type.c_str(), &item),
          "creating a Published API");
    if (!api.versioned) {
        IviConfig_DisposeHandle(item);
        return;
    }
    check(IviConfig_SetPublishedAPIPropertyViInt32(item, IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION,
                                                   api.major),
          "major version");
    check(IviConfig_SetPublishedAPIPropertyViInt32(item, IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION,
                                                   api.minor),
          "minor version");
    IviConfig_DisposeHandle(item);
}

PublishedAPISpec readPublishedAPI(IviHandle item)
{
    PublishedAPISpec api;
    api.name =
        readText(IviConfig_GetPublishedAPIPropertyViString, item, IVICONFIG_VAL_PUBLISHED_API_NAME);
    api.type =
        readText(IviConfig_GetPublishedAPIPropertyViString, item, IVICONFIG_VAL_PUBLISHED_API_TYPE);
    check(IviConfig_GetPublishedAPIPropertyViInt32(item, IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION,
                                                   &api.major),
          "major version");
    check(IviConfig_GetPublishedAPIPropertyViInt32(item, IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION,
                                                   &api.minor),
          "minor version");
    return api;
}

std::vector<PublishedAPISpec> readPublishedAPIs(IviHandle collection)
{
    std::vector<PublishedAPISpec> apis;
    IviInt32 count = 0;
    check(IviConfig_GetPublishedAPICount(collection, &count), "counting Published APIs");
    for (IviInt32 i = 1; i <= count; ++i) {
        IviHandle item = 0;
        check(IviConfig_GetPublishedAPIItemByIndex(collection, i, &item), "Published API");
        apis.push_back(readPublishedAPI(item));
        IviConfig_DisposeHandle(item);
    }
    return apis;
}

std::vector<ComponentSpec> readComponents(IviHandle collection);

void readValue(IviHandle item, ComponentSpec &c)
{
    const IviInt32 id = IVICONFIG_VAL_DATA_COMPONENT_VALUE;
    if (c.type == "String") {
        c.text = readText(IviConfig_GetDataComponentPropertyViString, item, id);
    } else if (c.type == "Integer") {
        check(IviConfig_GetDataComponentPropertyViInt32(item, id, &c.integer), "value");
    } else if (c.type == "Boolean") {
        IviBoolean value = 0;
        check(IviConfig_GetDataComponentPropertyViBoolean(item, id, &value), "value");
        c.boolean = value != 0;
    } else if (c.type == "Real") {
        check(IviConfig_GetDataComponentPropertyViReal64(item, id, &c.real), "value");
    }
}

ComponentSpec readComponent(IviHandle item)
{
    ComponentSpec c;
    auto text = [item](IviInt32 id) {
        return readText(IviConfig_GetDataComponentPropertyViString, item, id);
    };
    c.name = text(IVICONFIG_VAL_DATA_COMPONENT_NAME);
    c.type = text(IVICONFIG_VAL_DATA_COMPONENT_TYPE);
    c.description = text(IVICONFIG_VAL_DATA_COMPONENT_DESCRIPTION);
    c.usedInSession = text(IVICONFIG_VAL_DATA_COMPONENT_USED_IN_SESSION);
    c.helpFilePath = text(IVICONFIG_VAL_DATA_COMPONENT_HELP_FILE_PATH);
    c.swModuleKey = text(IVICONFIG_VAL_DATA_COMPONENT_SW_MODULE_KEY);
    IviBoolean readOnly = 0;
    check(IviConfig_GetDataComponentPropertyViInt32(
              item, IVICONFIG_VAL_DATA_COMPONENT_HELP_CONTEXT_ID, &c.helpContextId),
          "help context id");
    check(IviConfig_GetDataComponentPropertyViBoolean(item, IVICONFIG_VAL_DATA_COMPONENT_READ_ONLY,
                                                      &readOnly),
          "read-only");
    c.readOnly = readOnly != 0;
    readValue(item, c);
    if (c.type == "Structure") {
        IviHandle children = 0;
        check(IviConfig_GetStructureDataComponentCollection(item, &children), "structure");
        c.children = readComponents(children);
        IviConfig_DisposeHandle(children);
    }
    return c;
}

std::vector<ComponentSpec> readComponents(IviHandle collection)
{
    std::vector<ComponentSpec> components;
    IviInt32 count = 0;
    check(IviConfig_GetDataComponentCount(collection, &count), "counting data components");
    for (IviInt32 i = 1; i <= count; ++i) {
        IviHandle item = 0;
        check(IviConfig_GetDataComponentItemByIndex(collection, i, &item), "data component");
        components.push_back(readComponent(item));
        IviConfig_DisposeHandle(item);
    }
    return components;
}

ModuleSpec readModule(IviHandle module)
{
    ModuleSpec m;
    auto text = [module](IviInt32 id) {
        return readText(IviConfig_GetSoftwareModulePropertyViString, module, id);
    };
    m.name = text(IVICONFIG_VAL_CONFIG_COMPONENT_NAME);
    m.description = text(IVICONFIG_VAL_CONFIG_COMPONENT_DESCRIPTION);
    m.path32 = text(IVICONFIG_VAL_SW_MODULE_PATH_32);
    m.path64 = text(IVICONFIG_VAL_SW_MODULE_PATH_64);
    m.prefix = text(IVICONFIG_VAL_SW_MODULE_PREFIX);
    m.progId = text(IVICONFIG_VAL_SW_MODULE_PROGID);
    m.models = text(IVICONFIG_VAL_SW_MODULE_SUPPORTED_INSTR_MODELS);
    m.className = text(IVICONFIG_VAL_SW_MODULE_ASMBLY_QLFD_CLASS_NAME);
    IviHandle components = 0;
    IviHandle references = 0;
    check(IviConfig_GetConfigComponentDataComponentCollection(module, &components), "components");
    m.components = readComponents(components);
    check(IviConfig_GetSoftwareModulePublishedAPICollection(module, &references), "references");
    m.references = readPublishedAPIs(references);
    IviConfig_DisposeHandle(references);
    IviConfig_DisposeHandle(components);
    return m;
}

std::string realText(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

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
    return name.append(std::to_string(number));
}

ComponentSpec stringComponent(const std::string &name, const std::string &value)
{
    ComponentSpec c;
    c.name = name;
    c.type = "String";
    c.text = value;
    return c;
}

ComponentSpec integerComponent(const std::string &name, int32_t value)
{
    ComponentSpec c;
    c.name = name;
    c.type = "Integer";
    c.integer = value;
    return c;
}

ComponentSpec booleanComponent(const std::string &name, bool value)
{
    ComponentSpec c;
    c.name = name;
    c.type = "Boolean";
    c.boolean = value;
    return c;
}

ComponentSpec realComponent(const std::string &name, double value)
{
    ComponentSpec c;
    c.name = name;
    c.type = "Real";
    c.real = value;
    return c;
}

ComponentSpec structure(const std::string &name, std::vector<ComponentSpec> children)
{
    ComponentSpec c;
    c.name = name;
    c.type = "Structure";
    c.children = std::move(children);
    return c;
}

void writeStore(const fs::path &file, const StoreSpec &store)
{
    fs::create_directories(file.parent_path());
    IviHandle config = 0;
    IviHandle modules = 0;
    IviHandle apis = 0;
    check(IviConfig_Initialize(&config), "initializing");
    check(IviConfig_GetConfigStoreSoftwareModuleCollection(config, &modules), "modules");
    check(IviConfig_GetConfigStorePublishedAPICollection(config, &apis), "Published APIs");
    for (const PublishedAPISpec &api : store.publishedAPIs)
        writePublishedAPI(apis, api);
    for (const ModuleSpec &module : store.modules)
        writeModule(modules, apis, module);
    check(IviConfig_Serialize(config, file.string().c_str()), "writing the store");
    IviConfig_DisposeHandle(modules);
    IviConfig_DisposeHandle(apis);
    IviConfig_Close(config);
}

StoreSpec readStore(const fs::path &file)
{
    StoreSpec store;
    IviHandle config = 0;
    IviHandle modules = 0;
    IviHandle apis = 0;
    check(IviConfig_Initialize(&config), "initializing");
    check(IviConfig_Deserialize(config, file.string().c_str()), "loading the store");
    check(IviConfig_GetConfigStoreSoftwareModuleCollection(config, &modules), "modules");
    check(IviConfig_GetConfigStorePublishedAPICollection(config, &apis), "Published APIs");
    store.publishedAPIs = readPublishedAPIs(apis);
    IviInt32 count = 0;
    check(IviConfig_GetSoftwareModuleCount(modules, &count), "counting modules");
    for (IviInt32 i = 1; i <= count; ++i) {
        IviHandle module = 0;
        check(IviConfig_GetSoftwareModuleItemByIndex(modules, i, &module), "module");
        store.modules.push_back(readModule(module));
        IviConfig_DisposeHandle(module);
    }
    IviConfig_DisposeHandle(modules);
    IviConfig_DisposeHandle(apis);
    IviConfig_Close(config);
    return store;
}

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
