/*
 * Reads a loaded configuration into plain values by walking the library's collections: published
 * APIs first, then software modules. Each module brings its string properties, its API references
 * and its data components, and structures recurse into their own component collections. Every
 * library status goes through failed. On the first failure it writes what was being read, followed
 * by the library's error text, into the caller's error string, and the chain of && steps stops
 * there. A Reading carries that string and the depth; an outline skips component names, texts,
 * numbers and values, and reads only a module's description among its properties. The LoadedStore
 * calls have to run in order: openStore, then readModuleNames, which fills store.modules, then
 * readModuleAt for any index among those names.
 */
#include "store/store_reading.h"

#include "store/entry_points.h"
#include "store/owned_handle.h"
#include "store/text_read.h"

#include <vector>

namespace
{

// A read that failed says what it was reading; the text is made only then, not for every item.
struct Reading {
    // The caller's error string; it is written only when a step fails.
    std::string &error;
    // The depth defaults to everything, so each entry point except readStoreContent reads in full.
    ReadDepth depth = ReadDepth::everything;
};

// True for any status other than success, and only then builds the description. For example, a
// failed count writes "counting software modules: " followed by the library's text.
template <typename Describe> bool failed(Reading &reading, IviStatus status, Describe describe)
{
    if (status == IVICONFIG_SUCCESS)
        return false;
    reading.error = describe();
    reading.error.append(": ").append(libraryError());
    return true;
}

// Fixed texts take this overload, since a non-template wins a tie against the template; the text
// is wrapped in a lambda so both paths share one body.
bool failed(Reading &reading, IviStatus status, const char *what)
{
    return failed(reading, status, [what] { return std::string(what); });
}

template <typename Describe>
bool readInto(Reading &reading, TextGetter get, IviHandle item, IviInt32 id, std::string &text,
              Describe describe)
{
    // readText clears the text and fills it only on success, so a failed read leaves the field
    // empty.
    return !failed(reading, readText(get, item, id, text), describe);
}

// Fetches each of the `count` items of the collection by its index and reads it into `items`,
// which it sizes; stops at the first failure.
template <typename Item, typename Describe, typename Read>
bool readItems(Reading &reading, IviHandle collection, IviInt32 count, ItemGetter fetch,
               Describe fetching, std::vector<Item> &items, Read read)
{
    // A negative count gives an empty vector, and the loop below then does not run.
    items.resize(count > 0 ? static_cast<size_t>(count) : 0);
    OwnedHandle item;
    // The library counts items from 1, so vector slot i is fetched as i + 1. The first failed
    // fetch or read returns at once, and the later slots keep their default values.
    for (IviInt32 i = 0; i < count; ++i)
        if (failed(reading, fetch(collection, i + 1, item.receive()), fetching) ||
            !read(item.get(), items[static_cast<size_t>(i)]))
            return false;
    return true;
}

// Reads name, type, major and minor version in that order, all under one failure text; after a
// failure the later fields are left as they were.
bool readPublishedApi(Reading &reading, IviHandle item, PublishedApi &api)
{
    auto what = [] { return std::string("reading a Published API"); };
    TextGetter get = server.GetPublishedAPIPropertyViString;
    return readInto(reading, get, item, IVICONFIG_VAL_PUBLISHED_API_NAME, api.name, what) &&
           readInto(reading, get, item, IVICONFIG_VAL_PUBLISHED_API_TYPE, api.type, what) &&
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
    // The count decides how many slots readItems makes in apis.
    if (failed(reading, server.GetPublishedAPICount(collection, &count), "counting Published APIs"))
        return false;
    return readItems(reading, collection, count, server.GetPublishedAPIItemByIndex,
                     "fetching a Published API", apis,
                     [&reading](IviHandle item, PublishedApi &api) {
                         return readPublishedApi(reading, item, api);
                     });
}

// Where a data component sits, for the text of a failure: its module's `where`, and its name
// once read.
struct ComponentPlace {
    // The module's description, such as "the software module 'X'", shared by every component in
    // its subtree.
    const std::string &where;
    // Stays null in an outline and until the name has been read, so the text never points at a
    // name that has not been read.
    const std::string *name = nullptr;

    // Gives, for example, "reading the data component 'Gain' of the software module 'X'", or the
    // nameless form while name is null.
    std::string operator()() const
    {
        if (name == nullptr)
            return "reading a data component of " + where;
        return "reading the data component '" + *name + "' of " + where;
    }
};

// Declared ahead because readStructure and readComponents call each other for nested structures.
bool readComponents(Reading &reading, IviHandle collection, std::vector<DataComponent> &components,
                    const std::string &where);

// Chooses the kind from the type text that was read before. Any type other than the four tested
// here leaves value unchanged and counts as success.
bool readValue(Reading &reading, IviHandle item, DataComponent &component,
               const ComponentPlace &what)
{
    const IviInt32 id = IVICONFIG_VAL_DATA_COMPONENT_VALUE;
    Value &value = component.value;
    if (component.type == "String") {
        value.kind = ValueKind::text;
        return readInto(reading, server.GetDataComponentPropertyViString, item, id, value.text,
                        what);
    }
    if (component.type == "Integer") {
        value.kind = ValueKind::integer;
        return !failed(reading, server.GetDataComponentPropertyViInt32(item, id, &value.integer),
                       what);
    }
    if (component.type == "Boolean") {
        // The kind is set before the read and the flag starts at 0, so a failed read still leaves
        // logical false rather than a stale value.
        IviBoolean flag = 0;
        value.kind = ValueKind::logical;
        bool read =
            !failed(reading, server.GetDataComponentPropertyViBoolean(item, id, &flag), what);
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

// The four texts are read in order; a failure stops the chain, and the texts not yet read stay as
// they were.
bool readComponentTexts(Reading &reading, IviHandle item, DataComponent &component,
                        const ComponentPlace &what)
{
    TextGetter get = server.GetDataComponentPropertyViString;
    return readInto(reading, get, item, IVICONFIG_VAL_DATA_COMPONENT_DESCRIPTION,
                    component.description, what) &&
           readInto(reading, get, item, IVICONFIG_VAL_DATA_COMPONENT_HELP_FILE_PATH,
                    component.helpFilePath, what) &&
           readInto(reading, get, item, IVICONFIG_VAL_DATA_COMPONENT_SW_MODULE_KEY,
                    component.softwareModuleKey, what) &&
           readInto(reading, get, item, IVICONFIG_VAL_DATA_COMPONENT_USED_IN_SESSION,
                    component.usedInSession, what);
}

bool readComponentNumbers(Reading &reading, IviHandle item, DataComponent &component,
                          const ComponentPlace &what)
{
    // readOnly is converted even when a read fails, so the field is then false.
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
    component.readOnly = readOnly != 0;
    return read;
}

// The children land in component.children and carry the parent's module description, so failure
// texts name the module and not the structure.
bool readStructure(Reading &reading, IviHandle item, DataComponent &component,
                   const std::string &where)
{
    OwnedHandle children;
    return !failed(reading, server.GetStructureDataComponentCollection(item, children.receive()),
                   [&where] { return where; }) &&
           readComponents(reading, children.get(), component.children, where);
}

bool readComponent(Reading &reading, IviHandle item, DataComponent &component,
                   const std::string &where)
{
    TextGetter get = server.GetDataComponentPropertyViString;
    ComponentPlace what{where};
    // Only the everything depth reads the name, the other texts, the numbers and the value; the
    // type is read at both depths.
    bool details = reading.depth == ReadDepth::everything;
    // An outline counts components: it needs the type, which tells a structure, not the name.
    if (details &&
        !readInto(reading, get, item, IVICONFIG_VAL_DATA_COMPONENT_NAME, component.name, what))
        return false;
    // The name goes into failure texts only once it has actually been read.
    if (details)
        what.name = &component.name;
    // A structure recurses at both depths, which lets an outline still count every nested
    // component.
    return readInto(reading, get, item, IVICONFIG_VAL_DATA_COMPONENT_TYPE, component.type, what) &&
           (!details || (readComponentTexts(reading, item, component, what) &&
                         readComponentNumbers(reading, item, component, what) &&
                         readValue(reading, item, component, what))) &&
           (!isStructure(component) || readStructure(reading, item, component, where));
}

// Counts the collection, then reads each component through readComponent, which recurses for
// structures.
bool readComponents(Reading &reading, IviHandle collection, std::vector<DataComponent> &components,
                    const std::string &where)
{
    IviInt32 count = 0;
    if (failed(reading, server.GetDataComponentCount(collection, &count),
               [&where] { return "counting the data components of " + where; }))
        return false;
    return readItems(
        reading, collection, count, server.GetDataComponentItemByIndex,
        [&where] { return "fetching a data component of " + where; }, components,
        [&](IviHandle item, DataComponent &component) {
            return readComponent(reading, item, component, where);
        });
}

// Needs module.name to be filled already, since every failure text of the module is built from it.
bool readModuleParts(Reading &reading, IviHandle item, SoftwareModule &module)
{
    std::string where = "the software module '" + module.name + "'";
    auto readingWhere = [&where] { return "reading " + where; };
    // An outline lists a module by its name and description.
    int properties = reading.depth == ReadDepth::everything ? modulePropertyCount : 1;
    // Guards the outline path: if the description moved away from index 0, the outline would read
    // another property in its place.
    static_assert(moduleDescription == 0);
    for (int p = 0; p < properties; ++p)
        if (!readInto(reading, server.GetSoftwareModulePropertyViString, item,
                      modulePropertyInfo[p].id, module.properties[p], readingWhere))
            return false;
    // References and components are read at both depths, which gives an outline its counts.
    OwnedHandle references;
    OwnedHandle components;
    return !failed(reading,
                   server.GetSoftwareModulePublishedAPICollection(item, references.receive()),
                   [&where] { return "fetching the Published API references of " + where; }) &&
           readPublishedApis(reading, references.get(), module.references) &&
           !failed(reading,
                   server.GetConfigComponentDataComponentCollection(item, components.receive()),
                   [&where] { return "fetching the data components of " + where; }) &&
           readComponents(reading, components.get(), module.components, where);
}

// Reads only the name property, so readModuleNames can list modules without reading their parts.
bool readModuleName(Reading &reading, IviHandle item, std::string &name)
{
    return readInto(reading, server.GetSoftwareModulePropertyViString, item,
                    IVICONFIG_VAL_CONFIG_COMPONENT_NAME, name,
                    [] { return std::string("reading the name of a software module"); });
}

bool readModule(Reading &reading, IviHandle item, SoftwareModule &module)
{
    // The name comes first because readModuleParts builds its failure texts from it.
    return readModuleName(reading, item, module.name) && readModuleParts(reading, item, module);
}

bool readModules(Reading &reading, IviHandle collection, std::vector<SoftwareModule> &modules)
{
    IviInt32 count = 0;
    // Fails before any module is read, leaving modules unchanged.
    if (failed(reading, server.GetSoftwareModuleCount(collection, &count),
               "counting software modules"))
        return false;
    return readItems(reading, collection, count, server.GetSoftwareModuleItemByIndex,
                     "fetching a software module", modules,
                     [&reading](IviHandle item, SoftwareModule &module) {
                         return readModule(reading, item, module);
                     });
}

} // namespace

// Used by every failure text, and also when loading fails.
std::string libraryError()
{
    char text[1024] = "";
    // With the entry point unset or a failing call, a fixed text stands in, so a failure is never
    // reported with an empty reason.
    if (server.GetError == nullptr || server.GetError(sizeof text, text) != IVICONFIG_SUCCESS)
        return "(the library gives no error text)";
    // Forces a terminator into the last byte, so even a full buffer without one ends within the
    // array.
    text[sizeof text - 1] = '\0';
    return text;
}

bool loadStore(const std::string &path, IviHandle &config, std::string &error)
{
    // Zeroed first, so the caller holds 0 when Initialize fails.
    config = 0;
    Reading reading{error};
    if (failed(reading, server.Initialize(&config), "making a configuration"))
        return false;
    // The failure is not passed through failed here, so error is the library's text alone, with no
    // description in front.
    if (server.Deserialize(config, path.c_str()) == IVICONFIG_SUCCESS)
        return true;
    // The library's text already names the file and says why.
    error = libraryError();
    // The configuration is closed and zeroed, so a failed load never hands the caller a closed
    // handle.
    closeStore(config);
    config = 0;
    return false;
}

void closeStore(IviHandle config)
{
    server.Close(config);
}

// Fills content in place; after a failure the parts already read stay in it. Published APIs come
// before modules, so a failure among the APIs leaves modules untouched.
bool readStoreContent(IviHandle config, StoreContent &content, std::string &error, ReadDepth depth)
{
    Reading reading{error, depth};
    OwnedHandle apis;
    OwnedHandle modules;
    return !failed(reading, server.GetConfigStorePublishedAPICollection(config, apis.receive()),
                   "fetching the Published APIs") &&
           readPublishedApis(reading, apis.get(), content.publishedApis) &&
           !failed(reading,
                   server.GetConfigStoreSoftwareModuleCollection(config, modules.receive()),
                   "fetching the software modules") &&
           readModules(reading, modules.get(), content.modules);
}

bool readStoreFile(const std::string &path, StoreContent &content, std::string &error,
                   ReadDepth depth)
{
    IviHandle config = 0;
    if (!loadStore(path, config, error))
        return false;
    // The configuration is closed whether or not the read succeeded, so it never outlives this
    // call.
    bool read = readStoreContent(config, content, error, depth);
    closeStore(config);
    return read;
}

// The library matches the name; the module is read in full, whatever depth other reads use.
ModuleLookup readModuleNamed(IviHandle config, const std::string &name, SoftwareModule &module,
                             std::string &error)
{
    Reading reading{error};
    OwnedHandle modules;
    OwnedHandle item;
    if (failed(reading, server.GetConfigStoreSoftwareModuleCollection(config, modules.receive()),
               "fetching the software modules"))
        return ModuleLookup::failed;
    IviStatus status =
        server.GetSoftwareModuleItemByName(modules.get(), name.c_str(), item.receive());
    // The collection is released once the item is in hand; only the item handle is needed for the
    // read.
    modules.dispose();
    // Any failing status, as well as a zero handle, counts as not found, and error is not written
    // then.
    if (status != IVICONFIG_SUCCESS || item.get() == 0)
        return ModuleLookup::notFound;
    // failed is reported only when the module was found but could not be read, and error then says
    // why.
    return readModule(reading, item.get(), module) ? ModuleLookup::found : ModuleLookup::failed;
}

// Fetches the module collection only to ask for its count; count is written only if the fetch
// succeeds.
bool countModules(IviHandle config, int32_t &count, std::string &error)
{
    Reading reading{error};
    OwnedHandle modules;
    return !failed(reading,
                   server.GetConfigStoreSoftwareModuleCollection(config, modules.receive()),
                   "fetching the software modules") &&
           !failed(reading, server.GetSoftwareModuleCount(modules.get(), &count),
                   "counting software modules");
}

bool openStore(const std::string &path, LoadedStore &store, std::string &error)
{
    IviHandle config = 0;
    // store.config is set only after a successful load, so a failed open leaves store as it was.
    if (!loadStore(path, config, error))
        return false;
    *store.config.receive() = config;
    return true;
}

// Reads the published APIs at every call, with no need for readModuleNames first.
bool readPublishedApis(LoadedStore &store, std::vector<PublishedApi> &apis, std::string &error)
{
    Reading reading{error};
    OwnedHandle collection;
    return !failed(reading,
                   server.GetConfigStorePublishedAPICollection(store.config.get(),
                                                               collection.receive()),
                   "fetching the Published APIs") &&
           readPublishedApis(reading, collection.get(), apis);
}

bool readModuleNames(LoadedStore &store, std::vector<std::string> &names, std::string &error)
{
    Reading reading{error};
    IviInt32 count = 0;
    // The collection handle stays in store.modules for the later readModuleAt calls, which is why
    // this call has to come before them.
    if (failed(reading,
               server.GetConfigStoreSoftwareModuleCollection(store.config.get(),
                                                             store.modules.receive()),
               "fetching the software modules") ||
        failed(reading, server.GetSoftwareModuleCount(store.modules.get(), &count),
               "counting software modules"))
        return false;
    // names gets one slot per module, in the library's index order, the same order readModuleAt
    // uses.
    return readItems(reading, store.modules.get(), count, server.GetSoftwareModuleItemByIndex,
                     "fetching a software module", names,
                     [&reading](IviHandle item, std::string &name) {
                         return readModuleName(reading, item, name);
                     });
}

bool readModuleAt(LoadedStore &store, size_t index, SoftwareModule &module, std::string &error)
{
    Reading reading{error};
    OwnedHandle item;
    // Reset first, so fields the read never reaches hold defaults rather than an earlier module's
    // values.
    module = SoftwareModule{};
    // The 0-based index becomes the library's 1-based one; for example index 0 fetches item 1.
    return !failed(reading,
                   server.GetSoftwareModuleItemByIndex(
                       store.modules.get(), static_cast<IviInt32>(index) + 1, item.receive()),
                   "fetching a software module") &&
           readModule(reading, item.get(), module);
}
