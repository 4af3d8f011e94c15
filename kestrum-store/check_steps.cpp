/*
 * Runs the self-check's steps on a new store in a throwaway folder, all sharing one Checking
 * state. runCheckSteps calls step() for each body in a fixed order. step() skips a body when the
 * library lacks an entry point it names, or when an earlier step left its input at 0, and records
 * ok, skipped or failed with a detail. The creating steps also build `expected`, which the reload
 * step compares with what the library saved. Every file the library reads or writes is reached
 * through inFolder, and failures caused by the station are marked apart from the library's.
 */
#include "check_steps.h"

#include "diff_output.h"
#include "host_files.h"
#include "value_text.h"

#include "store/owned_handle.h"
#include "store/store_reading.h"

#include "station/master_store_search.h"

#include "throwaway_folder.h"

#include <functional>

namespace
{

// These are the name, type and version of the Published API the check creates.
// refuseEqualPublishedApi then tries to create an equal one.
const char *const checkApiName = "KestrumCheck";
const char *const checkApiType = "IVI-C";
const int32_t checkApiMajor = 1;
const int32_t checkApiMinor = 2;
// This is the module name that destroyIn later looks up to find what the check made.
const char *const checkModuleName = "kestrum-store-check";
// Each structure starts with a String component of this name, and removePlaceholder destroys it
// once the structure's real children exist.
const char *const placeholderName = "DUMMY";
// 0.25 is exactly representable as a double, so a save and reload that keeps the value gives back
// an equal number for the comparison.
const double checkRealValue = 0.25;

// The new store as the steps make it, and what it should hold.
struct Checking {
    const LibraryBinding *binding = nullptr;
    const TemporaryFolder *folder = nullptr;
    std::vector<CheckStep> steps;
    // The new store's handle and the handles into it. Each stays 0 until the call that sets it
    // succeeds, and the later steps' readiness tests look at these handles. releaseNewStore
    // disposes of them.
    IviHandle config = 0;
    IviHandle apis = 0;
    IviHandle api = 0;
    IviHandle modules = 0;
    IviHandle module = 0;
    IviHandle moduleComponents = 0;
    // Holds the handles of created components and structure collections. OwnedHandle releases each
    // one when this vector is cleared.
    std::vector<OwnedHandle> handles; // released at the end
    IviHandle real = 0;               // the Real component
    // Counts the components made so far; each new component takes the next number for
    // fillProperties.
    int componentsMade = 0;
    // The content the saved store should hold, built up by the creating steps as they succeed.
    StoreContent expected;
    // Set by saveNewStore. The reload step and the destroy step run only when it is true.
    bool saved = false;
    // step() clears this before each body, so a fault from an earlier step cannot carry over.
    bool stationFault = false; // the failed step failed for a reason of the station's
};

// A server call of a step: true on success, else the step's detail says which call failed.
bool called(std::string &detail, IviStatus status, const std::string &what)
{
    // On failure, the detail becomes "<what>: <library error text>", such as
    // "IviConfig_CreateSoftwareModule: …", and the caller's && chain stops there.
    if (status == IVICONFIG_SUCCESS)
        return true;
    detail = what;
    detail.append(": ").append(libraryError());
    return false;
}

// Hands the handle to c.handles to be released at the end, and returns it unchanged.
IviHandle kept(Checking &c, IviHandle handle)
{
    c.handles.emplace_back(handle);
    return handle;
}

using StepBody = std::function<bool(Checking &, std::string &)>;

// The entry points of both lists.
std::vector<EntryPoint> joined(std::initializer_list<EntryPoint> first,
                               std::initializer_list<EntryPoint> second)
{
    std::vector<EntryPoint> both(first);
    both.insert(both.end(), second.begin(), second.end());
    return both;
}

// Runs one step: skipped when the library lacks an entry point it needs (every one its body
// may call, so that no call goes through a null pointer), or an earlier step did not make what
// it works on.
void step(Checking &c, const char *what, const std::vector<EntryPoint> &needed, bool ready,
          const StepBody &body)
{
    // The lack of an entry point is tested before readiness, so a skipped step names what the
    // library lacks even when earlier steps failed as well.
    CheckStep result{what, StepStatus::ok, ""};
    c.stationFault = false;
    std::string missing = missingEntryPoints(*c.binding, needed);
    if (!missing.empty()) {
        result.status = StepStatus::skipped;
        result.detail = "the library lacks " + missing;
    } else if (!ready) {
        result.status = StepStatus::skipped;
        result.detail = "an earlier step did not make what it needs";
    } else if (!body(c, result.detail)) {
        result.status = StepStatus::failed;
        // Only a failed step carries the station flag; a skipped step never does.
        result.stationFault = c.stationFault;
    }
    c.steps.push_back(result);
}

// The library refuses a store file larger than this, so the copy never needs to be larger.
const long long largestStoreBytes = 1LL << 30;

// A failure that is the station's, not the library's: the master store cannot be loaded, or
// the temporary folder cannot take its copy.
bool stationFailure(Checking &c, std::string &detail, const std::string &what)
{
    // Always returns false, so a body can return its result directly. The detail is replaced by
    // `what`.
    c.stationFault = true;
    detail = what;
    return false;
}

// These are the two entries the steps make in the throwaway folder: the copy of the master store
// and the store they build and save.
const char *const masterCopyName = "master-copy.xml";
const char *const newStoreName = "new-store.xml";

using PathCall = std::function<bool(const std::string &path)>;

// Makes the call with the path of the entry of the throwaway folder, when the folder is still the
// one made and the entry no link, and again checks them after: what the call wrote is then in
// the folder. The detail names the folder by its path.
bool inFolder(Checking &c, const char *name, std::string &detail, const PathCall &call)
{
    // The folder is tested before the call and again after it. If the folder was replaced, or the
    // entry became a link, while the call ran, the step fails as the station's fault whatever the
    // call answered.
    std::string path;
    TemporaryFolderError fault;
    if (!pathOfEntry(*c.folder, name, path, fault))
        return stationFailure(c, detail, folderFaultText(fault));
    bool done = call(path);
    detail = withFolderPath(*c.folder, detail);
    if (!pathOfEntry(*c.folder, name, path, fault))
        return stationFailure(c, detail, folderFaultText(fault));
    return done;
}

bool copyMaster(Checking &c, const std::string &master, std::string &detail)
{
    // The file a link names is what the library would load, and what the copy copies.
    HostFile file;
    std::string error;
    if (!inspectNamedFile(master, file, error))
        return stationFailure(c, detail,
                              "cannot look at the master store " + master + ": " + error);
    if (!file.isRegularFile)
        return stationFailure(c, detail,
                              "the master store " + master +
                                  " is not a file (a folder, a FIFO or a device): kestrum cannot "
                                  "work on it either");
    // 1 << 30 is 1073741824. A master of 1073741825 bytes is therefore refused here, as the
    // station's fault, before anything is copied.
    if (file.identity.size > static_cast<uint64_t>(largestStoreBytes)) {
        std::string what = "the master store ";
        what.append(master).append(" holds ").append(std::to_string(file.identity.size));
        what.append(" bytes, more than the 1073741824 (1 GiB) the library loads: the station's ");
        return stationFailure(c, detail, what.append("store is too large for kestrum too"));
    }
    return inFolder(c, masterCopyName, detail, [&](const std::string &copy) {
        // With TRUE as its last argument, CopyFileA fails rather than overwrite, so any existing
        // entry named master-copy.xml is left untouched.
        if (CopyFileA(master.c_str(), copy.c_str(), TRUE))
            return true;
        std::string reason = lastSystemErrorText();
        std::string what = "cannot copy the master store ";
        what.append(master).append(" to ").append(copy).append(": ");
        return stationFailure(c, detail, what.append(reason));
    });
}

bool loadMasterCopy(Checking &c, std::string &detail)
{
    // The master store is searched for afresh here rather than taken from runCheckSteps.
    MasterStoreSearch master = findMasterStore();
    if (!copyMaster(c, master.path, detail))
        return false;
    IviHandle config = 0;
    if (!called(detail, server.Initialize(&config), "IviConfig_Initialize"))
        return false;
    // A store the library cannot load is the station's fault, which kestrum meets too; a store
    // it loads but cannot read through is the library's.
    bool loaded = inFolder(c, masterCopyName, detail, [&](const std::string &copy) {
        if (server.Deserialize(config, copy.c_str()) == IVICONFIG_SUCCESS)
            return true;
        std::string what = "the master store ";
        what.append(master.path).append(" cannot be loaded (").append(libraryError());
        return stationFailure(c, detail, what.append("): kestrum cannot work on it either"));
    });
    // After a successful Initialize, the session is closed on both paths: here when the copy did
    // not load, and below once it has been read.
    if (!loaded) {
        closeStore(config);
        return false;
    }
    StoreContent content;
    std::string error;
    // A read failure is the library's: stationFault stays false. On success the detail becomes
    // something like "a copy of <path>: 2 Published APIs, 5 software modules, 40 data components
    // read".
    bool read = readStoreContent(config, content, error);
    closeStore(config);
    detail = "a copy of ";
    detail.append(master.path).append(": ");
    if (!read) {
        detail += error;
        return false;
    }
    detail.append(std::to_string(content.publishedApis.size())).append(" Published APIs, ");
    detail.append(std::to_string(content.modules.size())).append(" software modules, ");
    // Component counts are added up over every module in a long long.
    long long components = 0;
    for (const SoftwareModule &module : content.modules)
        components += countComponents(module.components);
    detail.append(std::to_string(components)).append(" data components read");
    return true;
}

bool createPublishedApi(Checking &c, std::string &detail)
{
    // The expectation is recorded first. The chain stops at the first failing call, and c.config,
    // c.apis and c.api keep whatever the calls set so far, which decides which later steps are
    // ready.
    c.expected.publishedApis.push_back({checkApiName, checkApiType, checkApiMajor, checkApiMinor});
    return called(detail, server.Initialize(&c.config), "IviConfig_Initialize") &&
           called(detail, server.GetConfigStorePublishedAPICollection(c.config, &c.apis),
                  "IviConfig_GetConfigStorePublishedAPICollection") &&
           called(detail, server.CreatePublishedAPI(c.apis, checkApiName, checkApiType, &c.api),
                  "IviConfig_CreatePublishedAPI") &&
           called(detail,
                  server.SetPublishedAPIPropertyViInt32(
                      c.api, IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION, checkApiMajor),
                  "IviConfig_SetPublishedAPIPropertyViInt32 of the major version") &&
           called(detail,
                  server.SetPublishedAPIPropertyViInt32(
                      c.api, IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION, checkApiMinor),
                  "IviConfig_SetPublishedAPIPropertyViInt32 of the minor version");
}

// kestrum copies a Published API by creating it and setting its version; the library must
// answer "already exists" (at one of the three calls) when the store holds an equal one, and
// let the half-made entry be destroyed.
bool refuseEqualPublishedApi(Checking &c, std::string &detail)
{
    IviHandle second = 0;
    // The refusal may come at the create or at either version setter, because status moves down
    // the chain only while the calls succeed.
    IviStatus status = server.CreatePublishedAPI(c.apis, checkApiName, checkApiType, &second);
    if (status == IVICONFIG_SUCCESS)
        status = server.SetPublishedAPIPropertyViInt32(
            second, IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION, checkApiMajor);
    if (status == IVICONFIG_SUCCESS)
        status = server.SetPublishedAPIPropertyViInt32(
            second, IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION, checkApiMinor);
    bool refused = status == IVICONFIG_ERROR_ALREADY_EXISTS;
    // An unexpected success and a different error both fail the step, each with its own detail.
    if (!refused && status == IVICONFIG_SUCCESS)
        detail = "a second Published API equal to the first was accepted";
    else if (!refused)
        called(detail, status, "creating a second equal Published API");
    // A non-zero `second` means the create succeeded and left a half-made entry. It is destroyed
    // and its handle disposed. The step passes only if the refusal came and the destroy also
    // succeeded, and a failed destroy replaces the detail.
    if (second != 0) {
        bool destroyed = called(detail, server.DestroyPublishedAPI(c.apis, second),
                                "IviConfig_DestroyPublishedAPI of the half-made entry");
        server.DisposeHandle(second);
        refused = refused && destroyed;
    }
    return refused;
}

bool createModule(Checking &c, std::string &detail)
{
    SoftwareModule expected;
    expected.name = checkModuleName;
    if (!called(detail, server.GetConfigStoreSoftwareModuleCollection(c.config, &c.modules),
                "IviConfig_GetConfigStoreSoftwareModuleCollection") ||
        !called(detail, server.CreateSoftwareModule(c.modules, checkModuleName, &c.module),
                "IviConfig_CreateSoftwareModule"))
        return false;
    // Each property gets "<label> of the check", which is recorded in the expected module at the
    // same index. The first set that fails ends the step before the module is added to `expected`.
    for (int p = 0; p < modulePropertyCount; ++p) {
        std::string value = std::string(modulePropertyInfo[p].label) + " of the check";
        expected.properties[p] = value;
        if (!called(detail,
                    server.SetSoftwareModulePropertyViString(c.module, modulePropertyInfo[p].id,
                                                             value.c_str()),
                    std::string("IviConfig_SetSoftwareModulePropertyViString of ") +
                        modulePropertyInfo[p].key))
            return false;
    }
    c.expected.modules.push_back(expected);
    return true;
}

bool addReference(Checking &c, std::string &detail)
{
    // This collection handle is released when the function returns, whether or not the add
    // succeeded.
    OwnedHandle references;
    bool added =
        called(detail,
               server.GetSoftwareModulePublishedAPICollection(c.module, references.receive()),
               "IviConfig_GetSoftwareModulePublishedAPICollection") &&
        called(detail, server.AddPublishedAPIReference(references.get(), c.api),
               "IviConfig_AddPublishedAPIReference");
    // Only a successful add makes the expected module refer to the expected Published APIs, which
    // is just the check's one.
    if (added)
        c.expected.modules.front().references = c.expected.publishedApis;
    return added;
}

// Describes a component to create; a typeNumber of 0 marks a structure rather than a library type.
struct NewComponent {
    const char *name;
    const char *type;
    IviInt32 typeNumber; // 0 for a structure
    Value value;         // set after the creation (a Real's in a step of its own)
};

bool removePlaceholder(IviHandle collection, std::string &detail)
{
    // Looks up the placeholder by name and destroys it. The looked-up handle is released on
    // return.
    OwnedHandle placeholder;
    return called(detail,
                  server.GetDataComponentItemByName(collection, placeholderName,
                                                    placeholder.receive()),
                  "IviConfig_GetDataComponentItemByName of the placeholder") &&
           called(detail, server.DestroyDataComponent(collection, placeholder.get()),
                  "IviConfig_DestroyDataComponent of the placeholder");
}

// The properties every component gets, each different from its default.
void fillProperties(DataComponent &component, int number)
{
    // Component 1 (Text) gets help context 101 and is read-only. Component 2 (Count) gets 102 and
    // is not read-only, so read-only alternates from one component to the next.
    component.description = "description of " + component.name;
    component.helpContextId = 100 + number;
    component.helpFilePath = "C:\\Help\\" + component.name + ".chm";
    component.readOnly = number % 2 == 1;
    component.softwareModuleKey = "key of " + component.name;
    component.usedInSession = "Required";
}

bool setText(IviHandle item, IviInt32 id, const std::string &text, std::string &detail)
{
    return called(detail, server.SetDataComponentPropertyViString(item, id, text.c_str()),
                  "IviConfig_SetDataComponentPropertyViString");
}

bool setProperties(IviHandle item, const DataComponent &component, std::string &detail)
{
    // Sets the four text properties, then the help context and read-only, stopping at the first
    // failure.
    return setText(item, IVICONFIG_VAL_DATA_COMPONENT_DESCRIPTION, component.description, detail) &&
           setText(item, IVICONFIG_VAL_DATA_COMPONENT_HELP_FILE_PATH, component.helpFilePath,
                   detail) &&
           setText(item, IVICONFIG_VAL_DATA_COMPONENT_SW_MODULE_KEY, component.softwareModuleKey,
                   detail) &&
           setText(item, IVICONFIG_VAL_DATA_COMPONENT_USED_IN_SESSION, component.usedInSession,
                   detail) &&
           called(detail,
                  server.SetDataComponentPropertyViInt32(
                      item, IVICONFIG_VAL_DATA_COMPONENT_HELP_CONTEXT_ID, component.helpContextId),
                  "IviConfig_SetDataComponentPropertyViInt32") &&
           called(detail,
                  server.SetDataComponentPropertyViBoolean(
                      item, IVICONFIG_VAL_DATA_COMPONENT_READ_ONLY, component.readOnly ? 1 : 0),
                  "IviConfig_SetDataComponentPropertyViBoolean");
}

// A real value and no value are skipped and answer true without any call. The Real's value has a
// step of its own, so a library without that setter still gets through this one.
bool setValue(IviHandle item, const Value &value, std::string &detail)
{
    const IviInt32 id = IVICONFIG_VAL_DATA_COMPONENT_VALUE;
    switch (value.kind) {
    case ValueKind::text:
        return setText(item, id, value.text, detail);
    case ValueKind::integer:
        return called(detail, server.SetDataComponentPropertyViInt32(item, id, value.integer),
                      "IviConfig_SetDataComponentPropertyViInt32 of a value");
    case ValueKind::logical:
        return called(detail, server.SetDataComponentPropertyViBoolean(item, id, value.logical),
                      "IviConfig_SetDataComponentPropertyViBoolean of a value");
    case ValueKind::real:
    case ValueKind::none:
        break;
    }
    return true;
}

// Creates the component in the collection with its properties and value (a structure also
// gets its own collection, into `children`, and starts with the placeholder), and adds what it
// should hold to `expected`.
bool createComponent(Checking &c, IviHandle collection, const NewComponent &spec,
                     IviHandle &children, std::vector<DataComponent> &expected, std::string &detail)
{
    IviHandle item = 0;
    // A structure is created with the placeholder as its String first component, and its own
    // collection is fetched into `children`. Other types are created directly and leave `children`
    // as it was passed in.
    bool isStructureSpec = spec.typeNumber == 0;
    bool created =
        isStructureSpec
            ? called(detail,
                     server.CreateStructure(collection, spec.name, IVICONFIG_VAL_TYPE_STRING,
                                            placeholderName, &item),
                     "IviConfig_CreateStructure") &&
                  called(detail, server.GetStructureDataComponentCollection(item, &children),
                         "IviConfig_GetStructureDataComponentCollection")
            : called(detail,
                     server.CreateDataComponent(collection, spec.typeNumber, spec.name, &item),
                     std::string("IviConfig_CreateDataComponent of a ") + spec.type);
    // Both handles are kept even when creation failed, so whatever the calls set is released at
    // the end.
    kept(c, item);
    kept(c, children);
    DataComponent component;
    component.name = spec.name;
    component.type = spec.type;
    component.value = spec.value;
    // The pre-increment means the first component made gets the number 1.
    fillProperties(component, ++c.componentsMade);
    expected.push_back(component);
    // The Real component's handle is remembered for the set-a-real-value step. Level is the only
    // Real the steps make.
    if (spec.typeNumber == IVICONFIG_VAL_TYPE_REAL)
        c.real = item;
    // The expected entry is already pushed, so on a failure `expected` still lists this component.
    return created && setProperties(item, component, detail) && setValue(item, spec.value, detail);
}

Value realValue(double real)
{
    Value value;
    value.kind = ValueKind::real;
    value.real = real;
    return value;
}

// Text, Count, Enabled and Level at the module's level; the structure Settings holding Depth and
// the structure Inner, which holds Leaf.
bool createComponents(Checking &c, std::string &detail)
{
    const NewComponent top[] = {
        {"Text", "String", IVICONFIG_VAL_TYPE_STRING, textValue("GPIB0::22::INSTR")},
        {"Count", "Integer", IVICONFIG_VAL_TYPE_INTEGER, integerValue(-42)},
        {"Enabled", "Boolean", IVICONFIG_VAL_TYPE_BOOLEAN, booleanValue(true)},
        {"Level", "Real", IVICONFIG_VAL_TYPE_REAL, realValue(checkRealValue)},
        {"Settings", structureType, 0, Value{}}};
    const NewComponent settings[] = {
        {"Depth", "Integer", IVICONFIG_VAL_TYPE_INTEGER, integerValue(7)},
        {"Inner", structureType, 0, Value{}}};
    const NewComponent inner = {"Leaf", "String", IVICONFIG_VAL_TYPE_STRING, textValue("deep")};
    if (!called(detail,
                server.GetConfigComponentDataComponentCollection(c.module, &c.moduleComponents),
                "IviConfig_GetConfigComponentDataComponentCollection"))
        return false;
    std::vector<DataComponent> &expected = c.expected.modules.front().components;
    IviHandle settingsChildren = 0;
    IviHandle innerChildren = 0;
    IviHandle none = 0;
    // Each call passes settingsChildren, but only Settings, the last entry, writes it. It
    // therefore holds Settings' collection by the time the next loop starts. innerChildren works
    // the same way for Inner.
    for (const NewComponent &spec : top)
        if (!createComponent(c, c.moduleComponents, spec, settingsChildren, expected, detail))
            return false;
    // Settings was the last component pushed onto `expected`, and nothing is pushed onto
    // `expected` afterwards, so this reference to its children stays valid.
    std::vector<DataComponent> &inSettings = expected.back().children;
    for (const NewComponent &spec : settings)
        if (!createComponent(c, settingsChildren, spec, innerChildren, inSettings, detail))
            return false;
    // Leaf goes into Inner. Then each placeholder is destroyed, Inner's first and then Settings',
    // leaving exactly what `expected` describes.
    return createComponent(c, innerChildren, inner, none, inSettings.back().children, detail) &&
           removePlaceholder(innerChildren, detail) && removePlaceholder(settingsChildren, detail);
}

bool setRealValue(Checking &c, std::string &detail)
{
    return called(detail,
                  server.SetDataComponentPropertyViReal64(
                      c.real, IVICONFIG_VAL_DATA_COMPONENT_VALUE, checkRealValue),
                  "IviConfig_SetDataComponentPropertyViReal64");
}

// A save that fails because the temporary folder is full is the station's fault: a file of the
// size the save would have written does not fit there either.
bool savedInFolder(Checking &c, std::string &detail, IviHandle config)
{
    if (inFolder(c, newStoreName, detail, [&](const std::string &path) {
            return called(detail, server.Serialize(config, path.c_str()), "IviConfig_Serialize");
        }))
        return true;
    // A fault already charged to the station keeps its own detail, and no room test is added.
    if (c.stationFault)
        return false;
    // 1 << 16 is 65536 bytes. If the folder cannot take even that, the failed save is put down to
    // the station, and the reason is appended to the detail.
    const long long roomForASmallStore = 1 << 16;
    std::string reason;
    if (!folderTakesBytes(c.folder->reached, roomForASmallStore, reason)) {
        c.stationFault = true;
        detail.append("; the temporary folder ").append(c.folder->path);
        detail.append(" cannot take a file of ").append(std::to_string(roomForASmallStore));
        detail.append(" bytes either (").append(reason).append(")");
    }
    return false;
}

bool saveNewStore(Checking &c, std::string &detail)
{
    // The result is stored so that the reload and destroy steps run only after a successful save.
    c.saved = savedInFolder(c, detail, c.config);
    return c.saved;
}

std::string firstDifferences(const StoreDiff &diff)
{
    // diffText's lines are joined on one line with "; ", and the trailing separator is dropped:
    // "a\nb\n" becomes "a; b". Text shorter than two characters is left untrimmed.
    std::string lines = diffText(diff, "");
    std::string joined;
    for (char ch : lines)
        joined += ch == '\n' ? std::string("; ") : std::string(1, ch);
    if (joined.size() >= 2)
        joined.resize(joined.size() - 2);
    return joined;
}

bool readNewStore(Checking &c, StoreContent &content, std::string &detail)
{
    // The saved file is read through inFolder, so a folder swapped during the read is charged to
    // the station.
    return inFolder(c, newStoreName, detail,
                    [&](const std::string &path) { return readStoreFile(path, content, detail); });
}

bool reloadAndCompare(Checking &c, std::string &detail)
{
    StoreContent reloaded;
    if (!readNewStore(c, reloaded, detail))
        return false;
    // This is a copy, so c.expected stays as the steps made it. Level is the fourth top-level
    // component (Text, Count, Enabled, Level), which is why index 3 is adjusted just below.
    StoreContent expected = c.expected;
    // Without the real-value setter the Real component keeps the value the library gives it.
    if (server.SetDataComponentPropertyViReal64 == nullptr && !reloaded.modules.empty() &&
        reloaded.modules.front().components.size() > 3)
        expected.modules.front().components[3].value = reloaded.modules.front().components[3].value;
    StoreDiff diff = diffStores(expected, reloaded);
    long long count = countDifferences(diff);
    // The step passes only with zero differences. Otherwise the detail reads like "it differs from
    // what was made: 1 difference: …".
    if (count == 0)
        return true;
    detail = "it differs from what was made: ";
    detail.append(std::to_string(count)).append(count == 1 ? " difference: " : " differences: ");
    detail.append(firstDifferences(diff));
    return false;
}

// Works on a freshly loaded store. It finds the module by name and its Text component, destroys
// Text and then the module, then destroys the Published API at index 1. It stops at the first
// failing call, and every handle is released on return.
bool destroyIn(IviHandle config, std::string &detail)
{
    OwnedHandle modules;
    OwnedHandle apis;
    OwnedHandle module;
    OwnedHandle components;
    OwnedHandle text;
    OwnedHandle api;
    return called(detail, server.GetConfigStoreSoftwareModuleCollection(config, modules.receive()),
                  "IviConfig_GetConfigStoreSoftwareModuleCollection") &&
           called(detail, server.GetConfigStorePublishedAPICollection(config, apis.receive()),
                  "IviConfig_GetConfigStorePublishedAPICollection") &&
           called(
               detail,
               server.GetSoftwareModuleItemByName(modules.get(), checkModuleName, module.receive()),
               "IviConfig_GetSoftwareModuleItemByName") &&
           called(
               detail,
               server.GetConfigComponentDataComponentCollection(module.get(), components.receive()),
               "IviConfig_GetConfigComponentDataComponentCollection") &&
           called(detail,
                  server.GetDataComponentItemByName(components.get(), "Text", text.receive()),
                  "IviConfig_GetDataComponentItemByName") &&
           called(detail, server.DestroyDataComponent(components.get(), text.get()),
                  "IviConfig_DestroyDataComponent") &&
           called(detail, server.DestroySoftwareModule(modules.get(), module.get()),
                  "IviConfig_DestroySoftwareModule") &&
           called(detail, server.GetPublishedAPIItemByIndex(apis.get(), 1, api.receive()),
                  "IviConfig_GetPublishedAPIItemByIndex") &&
           called(detail, server.DestroyPublishedAPI(apis.get(), api.get()),
                  "IviConfig_DestroyPublishedAPI");
}

bool destroyAgain(Checking &c, std::string &detail)
{
    // The saved file is loaded into a new session rather than reusing c.config, so the destroying
    // acts on what the library read back. The session is closed even when the load failed.
    IviHandle config = 0;
    if (!inFolder(c, newStoreName, detail,
                  [&](const std::string &path) { return loadStore(path, config, detail); })) {
        closeStore(config);
        return false;
    }
    // The result is saved over the same new-store.xml, and that file is read once more.
    bool destroyed = destroyIn(config, detail) && savedInFolder(c, detail, config);
    closeStore(config);
    StoreContent reloaded;
    if (!destroyed || !readNewStore(c, reloaded, detail))
        return false;
    // The step passes only when the reloaded store has no software modules and no Published APIs.
    if (reloaded.modules.empty() && reloaded.publishedApis.empty())
        return true;
    detail = "the store still holds ";
    detail.append(std::to_string(reloaded.modules.size())).append(" software modules and ");
    detail.append(std::to_string(reloaded.publishedApis.size())).append(" Published APIs");
    return false;
}

// kestrum goes on after a failed call with the handles it has, so a handle left 0 reaches later
// calls; and it takes a look-up by name that fails for a name that is not there.
bool failSafely(Checking &c, std::string &detail)
{
    IviInt32 count = 0;
    OwnedHandle item;
    char text[256] = "";
    // Each check that fails to fail as it should ends the step with its own detail.
    if (server.GetSoftwareModuleCount(0, &count) == IVICONFIG_SUCCESS) {
        detail = "IviConfig_GetSoftwareModuleCount of handle 0 succeeded";
        return false;
    }
    // The failed call just above must leave a non-empty error text.
    if (server.GetError(sizeof text, text) != IVICONFIG_SUCCESS || text[0] == '\0') {
        detail = "a failed call leaves no error text";
        return false;
    }
    // c.modules is 0 when the module step did not run, and the look-up then goes through handle 0
    // as well.
    if (server.GetSoftwareModuleItemByName(c.modules, "kestrum-store-check-absent",
                                           item.receive()) == IVICONFIG_SUCCESS) {
        detail = "IviConfig_GetSoftwareModuleItemByName found a name that is not there";
        return false;
    }
    // The answers of these two calls are ignored; the step only needs them to return.
    server.DisposeHandle(0);
    server.Close(0);
    return true;
}

// Releases what the steps made with the entry points the library has.
void releaseNewStore(Checking &c)
{
    // Clearing releases the kept component and collection handles before the raw handles and the
    // store itself.
    c.handles.clear();
    if (server.DisposeHandle != nullptr) {
        // These raw handles are not held in c.handles. Any of them is 0 when its step did not make
        // it.
        for (IviHandle handle : {c.moduleComponents, c.module, c.modules, c.api, c.apis})
            server.DisposeHandle(handle);
    }
    if (server.Close != nullptr)
        closeStore(c.config);
}

} // namespace

std::vector<CheckStep> runCheckSteps(const LibraryBinding &binding, const TemporaryFolder &folder)
{
    Checking c;
    c.binding = &binding;
    c.folder = &folder;
    // Without a master store, the first step is recorded as skipped with the path that was looked
    // at, or "(no path)". The later steps do not use the master store.
    MasterStoreSearch master = findMasterStore();
    if (master.exists) {
        step(c, "load a copy of the master store and read everything in it", readingEntryPoints,
             true, loadMasterCopy);
    } else {
        std::string detail = "no master store at ";
        c.steps.push_back({"load a copy of the master store and read everything in it",
                           StepStatus::skipped,
                           detail.append(master.path[0] != '\0' ? master.path : "(no path)")});
    }
    // Each readiness argument is evaluated when step() is called, so it sees what the steps before
    // it made.
    step(c, "create a Published API with its version in a new store",
         {entry_Initialize, entry_GetConfigStorePublishedAPICollection, entry_CreatePublishedAPI,
          entry_SetPublishedAPIPropertyViInt32, entry_GetError},
         true, createPublishedApi);
    step(c, "refuse an equal Published API as already existing, and destroy the half-made one",
         {entry_CreatePublishedAPI, entry_SetPublishedAPIPropertyViInt32, entry_DestroyPublishedAPI,
          entry_DisposeHandle},
         c.api != 0, refuseEqualPublishedApi);
    step(c, "create a software module and set each of its properties",
         {entry_GetConfigStoreSoftwareModuleCollection, entry_CreateSoftwareModule,
          entry_SetSoftwareModulePropertyViString},
         c.config != 0, createModule);
    step(c, "add a Published API reference to the module",
         {entry_GetSoftwareModulePublishedAPICollection, entry_AddPublishedAPIReference,
          entry_DisposeHandle},
         c.module != 0 && c.api != 0, addReference);
    step(c,
         "create a data component of each type and nested structures, set their values and "
         "properties, remove the placeholders",
         {entry_GetConfigComponentDataComponentCollection, entry_CreateDataComponent,
          entry_CreateStructure, entry_GetStructureDataComponentCollection,
          entry_SetDataComponentPropertyViString, entry_SetDataComponentPropertyViInt32,
          entry_SetDataComponentPropertyViBoolean, entry_GetDataComponentItemByName,
          entry_DestroyDataComponent, entry_DisposeHandle},
         c.module != 0, createComponents);
    // No entry points are listed, so this step is never skipped for a lack. Without the Real
    // setter it fails with the optional note, and the next line marks it so that
    // collectStepProblems does not count that failure.
    step(c, "set a real value", {}, c.real != 0, [](Checking &checking, std::string &detail) {
        if (server.SetDataComponentPropertyViReal64 != nullptr)
            return setRealValue(checking, detail);
        detail = "the library has no IviConfig_SetDataComponentPropertyViReal64; ";
        detail += optionalEntryPointNote;
        return false;
    });
    c.steps.back().lacksOptionalEntryPoint = server.SetDataComponentPropertyViReal64 == nullptr;
    // The save runs only with a store session. Its success gates the two steps that reload the
    // file.
    step(c, "save the new store", {entry_Serialize}, c.config != 0, saveNewStore);
    step(c, "load it again: it holds what was made", readingEntryPoints, c.saved, reloadAndCompare);
    step(c, "destroy what was made, save and load again: the store is empty",
         joined(readingEntryPoints,
                {entry_GetSoftwareModuleItemByName, entry_GetDataComponentItemByName,
                 entry_DestroyDataComponent, entry_DestroySoftwareModule, entry_DestroyPublishedAPI,
                 entry_Serialize}),
         c.saved, destroyAgain);
    // This step runs whatever the earlier steps did, since its calls need no store.
    step(c,
         "calls with handle 0 and a look-up of a missing name fail with an error text; "
         "releasing handle 0 does no harm",
         {entry_GetSoftwareModuleCount, entry_GetSoftwareModuleItemByName, entry_GetError,
          entry_DisposeHandle, entry_Close},
         true, failSafely);
    // The store and every handle are released after the last step, and only then are the recorded
    // steps returned.
    releaseNewStore(c);
    return c.steps;
}
