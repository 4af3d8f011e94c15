/*
 * Walks a configuration through the C interface and turns it into indented text, one line per item
 * and property, so that two configurations can be compared as whole strings. Each collection is
 * counted, each item is fetched by its 1-based index, described and disposed, and the index past
 * the last must be out of range. Items with names are also looked up by name, and the item found
 * must carry the same name. Any failed check ends the run through brokenPromise. The file also
 * holds helpers for comparing two descriptions line by line, for reading and writing whole files,
 * and for making work folders that are removed at exit.
 */
#include "store_walk.h"

#include "store/entry_points.h"
#include "store/linked_library.h"
#include "store/owned_handle.h"
#include "store/store_content.h"
#include "store/text_read.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sanitizer/common_interface_defs.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace
{

// Small at first and for every read, so that the walk meets texts cut to the buffer.
const TextReadLimits textLimits = {64, 1u << 28, false};

// The text being built and the current indentation level; every increase of depth around an item's
// properties and children is matched by a decrease when that item is done.
struct Walk {
    std::string text;
    int depth = 0;
};

void addLine(Walk &walk, const std::string &line)
{
    // Two spaces per level: at depth 2 the line is indented by 4 spaces.
    walk.text.append(static_cast<std::size_t>(walk.depth) * 2, ' ');
    walk.text += line;
    walk.text += '\n';
}

std::string statusText(IviStatus status)
{
    // "0x" plus eight hex digits plus the terminating zero is 11 bytes, so any 32-bit status fits
    // in 16.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

// The status goes back through the out-parameter and the text is returned even on failure, so each
// caller decides which status it expects; only the two truncation rules are checked here for every
// read.
std::string readWalkText(TextGetter get, IviHandle item, IviInt32 id, IviStatus &status)
{
    std::string text;
    TextReadTrace trace;
    status = readText(get, item, id, text, textLimits, &trace);
    require(!trace.cutUnterminated, "a text cut to the buffer is zero-terminated");
    require(status != IVICONFIG_ERROR_VALUE_TOO_LONG, "a text fits the largest buffer");
    return text;
}

void requireDisposed(OwnedHandle &handle, const char *what)
{
    requireStatus(handle.dispose(), IVICONFIG_SUCCESS, what);
}

// The calls and their names for one kind of collection.
struct CollectionCalls {
    CountGetter count;
    ItemGetter itemByIndex;
    const char *counting;
    const char *fetching;
    const char *pastTheEnd;
    const char *disposing;
};

// Counts the collection, visits each item fetched by index (and releases it), and checks that the
// index past the last is out of range.
template <typename Visit>
void walkCollection(IviHandle collection, const CollectionCalls &calls, Visit visit)
{
    // Starts at -1 so that a call that reports success without writing the count fails the next
    // check.
    IviInt32 count = -1;
    requireStatus(calls.count(collection, &count), IVICONFIG_SUCCESS, calls.counting);
    require(count >= 0, "a count is not negative");
    // Indices run from 1 to count: a count of 3 fetches items 1, 2 and 3, then index 4 must be out
    // of range; a count of 0 fetches nothing and index 1 must be out of range.
    for (IviInt32 i = 1; i <= count; ++i) {
        // A fresh owner for each item, disposed explicitly at the end of the iteration so that the
        // status of the disposal is checked too.
        OwnedHandle item;
        requireStatus(calls.itemByIndex(collection, i, item.receive()), IVICONFIG_SUCCESS,
                      calls.fetching);
        visit(item.get());
        requireDisposed(item, calls.disposing);
    }
    // A plain handle, because the call is expected to fail and give nothing to dispose.
    IviHandle past = 0;
    requireStatus(calls.itemByIndex(collection, count + 1, &past),
                  IVICONFIG_ERROR_INDEX_OUT_OF_RANGE, calls.pastTheEnd);
}

void describeText(Walk &walk, const char *label, IviStatus status, const std::string &value)
{
    // A failed read is written with its status in hex, so a change in which reads fail also shows
    // up in the compared text.
    if (status == IVICONFIG_SUCCESS)
        addLine(walk, std::string(label) + " = '" + value + "'");
    else
        addLine(walk, std::string(label) + " fails " + statusText(status));
}

void describeNumber(Walk &walk, const char *label, IviStatus status, const std::string &value)
{
    describeText(walk, label, status, status == IVICONFIG_SUCCESS ? value : std::string());
}

std::string apiText(IviHandle api, IviInt32 id, IviStatus &status)
{
    return readWalkText(IviConfig_GetPublishedAPIPropertyViString, api, id, status);
}

std::string moduleText(IviHandle module, IviInt32 id, IviStatus &status)
{
    return readWalkText(IviConfig_GetSoftwareModulePropertyViString, module, id, status);
}

std::string componentText(IviHandle component, IviInt32 id, IviStatus &status)
{
    return readWalkText(IviConfig_GetDataComponentPropertyViString, component, id, status);
}

void describeApi(Walk &walk, IviHandle api)
{
    IviStatus status = 0;
    std::string name = apiText(api, IVICONFIG_VAL_PUBLISHED_API_NAME, status);
    requireStatus(status, IVICONFIG_SUCCESS, "Published API name");
    std::string type = apiText(api, IVICONFIG_VAL_PUBLISHED_API_TYPE, status);
    requireStatus(status, IVICONFIG_SUCCESS, "Published API type");
    IviInt32 major = 0;
    IviInt32 minor = 0;
    requireStatus(IviConfig_GetPublishedAPIPropertyViInt32(
                      api, IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION, &major),
                  IVICONFIG_SUCCESS, "Published API major version");
    requireStatus(IviConfig_GetPublishedAPIPropertyViInt32(
                      api, IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION, &minor),
                  IVICONFIG_SUCCESS, "Published API minor version");
    // A text property read through the integer getter must fail with a type mismatch; it runs
    // after the real major version has been read into the same variable.
    requireStatus(
        IviConfig_GetPublishedAPIPropertyViInt32(api, IVICONFIG_VAL_PUBLISHED_API_NAME, &major),
        IVICONFIG_ERROR_TYPE_MISMATCH, "Published API name read as a number");
    addLine(walk, "PublishedAPI '" + name + "' '" + type + "' " + std::to_string(major) + "." +
                      std::to_string(minor));
}

void describeApis(Walk &walk, IviHandle collection)
{
    const CollectionCalls apis = {
        IviConfig_GetPublishedAPICount, IviConfig_GetPublishedAPIItemByIndex,
        "Published API count",          "Published API by index",
        "Published API past the end",   "dispose Published API"};
    // The lambda captures the walk by reference, so the lines of every API are added to the
    // caller's text.
    walkCollection(collection, apis, [&walk](IviHandle api) { describeApi(walk, api); });
}

// Declared ahead because a Structure component describes its children, which can be Structures
// again.
void describeComponents(Walk &walk, IviHandle collection);

// The value reads as exactly one kind, the one of its simple type; as none for other types.
void describeValue(Walk &walk, IviHandle component, const std::string &type)
{
    const IviInt32 id = IVICONFIG_VAL_DATA_COMPONENT_VALUE;
    IviStatus status = 0;
    std::string text = componentText(component, id, status);
    describeText(walk, "value as text", status, text);
    // Exactly one of the four reads succeeds, the one matching the type: for "Integer", text
    // fails, int32 succeeds, boolean fails and real fails; for any other type all four fail.
    require((status == IVICONFIG_SUCCESS) == (type == "String"), "a String reads as text");
    IviInt32 integer = 0;
    status = IviConfig_GetDataComponentPropertyViInt32(component, id, &integer);
    // The number is formatted even on failure, but describeText shows the value only when the
    // status is success.
    describeNumber(walk, "value as integer", status, std::to_string(integer));
    require((status == IVICONFIG_SUCCESS) == (type == "Integer"), "an Integer reads as int32");
    IviBoolean boolean = 0;
    status = IviConfig_GetDataComponentPropertyViBoolean(component, id, &boolean);
    describeNumber(walk, "value as boolean", status, std::to_string(boolean));
    require((status == IVICONFIG_SUCCESS) == (type == "Boolean"), "a Boolean reads as boolean");
    // The 0-or-1 rule applies only to a successful read; after a failure the variable is not
    // looked at.
    if (status == IVICONFIG_SUCCESS)
        require(boolean == 0 || boolean == 1, "a boolean reads as 0 or 1");
    IviReal64 real = 0.0;
    status = IviConfig_GetDataComponentPropertyViReal64(component, id, &real);
    char realText[64];
    // %.17g prints enough digits for a double to read back exactly, so two values that differ in
    // their last bit give different lines.
    std::snprintf(realText, sizeof realText, "%.17g", real);
    describeNumber(walk, "value as real", status, realText);
    require((status == IVICONFIG_SUCCESS) == (type == "Real"), "a Real reads as double");
}

void describeComponent(Walk &walk, IviHandle component)
{
    IviStatus status = 0;
    std::string name = componentText(component, IVICONFIG_VAL_DATA_COMPONENT_NAME, status);
    requireStatus(status, IVICONFIG_SUCCESS, "data component name");
    require(!name.empty(), "a data component has a name");
    std::string type = componentText(component, IVICONFIG_VAL_DATA_COMPONENT_TYPE, status);
    requireStatus(status, IVICONFIG_SUCCESS, "data component type");
    addLine(walk, "DataComponent '" + name + "' type '" + type + "'");
    // Properties, value and children are indented one level below the component's own line, until
    // the decrease at the end.
    ++walk.depth;
    const IviInt32 textIds[] = {
        IVICONFIG_VAL_DATA_COMPONENT_DESCRIPTION, IVICONFIG_VAL_DATA_COMPONENT_HELP_FILE_PATH,
        IVICONFIG_VAL_DATA_COMPONENT_SW_MODULE_KEY, IVICONFIG_VAL_DATA_COMPONENT_USED_IN_SESSION};
    for (IviInt32 id : textIds) {
        std::string value = componentText(component, id, status);
        requireStatus(status, IVICONFIG_SUCCESS, "data component text property");
        // Property ids are written as numbers, which is enough to tell the lines apart when
        // comparing.
        addLine(walk, "text " + std::to_string(id) + " = '" + value + "'");
    }
    IviInt32 helpContextId = 0;
    requireStatus(IviConfig_GetDataComponentPropertyViInt32(
                      component, IVICONFIG_VAL_DATA_COMPONENT_HELP_CONTEXT_ID, &helpContextId),
                  IVICONFIG_SUCCESS, "help context id");
    IviBoolean readOnly = 0;
    requireStatus(IviConfig_GetDataComponentPropertyViBoolean(
                      component, IVICONFIG_VAL_DATA_COMPONENT_READ_ONLY, &readOnly),
                  IVICONFIG_SUCCESS, "read-only flag");
    addLine(walk, "help context " + std::to_string(helpContextId) + ", read-only " +
                      std::to_string(readOnly));
    describeValue(walk, component, type);
    OwnedHandle children;
    // Whether the children collection can be had must agree with the type: success exactly when
    // the type equals structureType.
    status = IviConfig_GetStructureDataComponentCollection(component, children.receive());
    require((status == IVICONFIG_SUCCESS) == (type == structureType),
            "only a Structure has a data component collection");
    if (status == IVICONFIG_SUCCESS) {
        // Recursion through nested structures: each level adds one more step of indentation.
        describeComponents(walk, children.get());
        requireDisposed(children, "dispose structure");
    }
    --walk.depth;
}

// The look-up by name of one kind of item, and what each of its checks is called.
struct NamedItemCalls {
    // A pointer to the look-up function, with the calling convention the C interface uses.
    IviStatus(IVICONFIG_CALL *itemByName)(IviHandle collection, const char *name, IviHandle *item);
    TextGetter text;
    IviInt32 nameId;
    const char *finding;
    const char *sameName;
    const char *disposing;
};

// The item's name finds an item of that name in its collection.
void requireFoundByName(IviHandle collection, IviHandle item, const NamedItemCalls &calls)
{
    // The status of the name read is not checked here, because the describe step that runs first
    // has already required that read to succeed.
    IviStatus status = 0;
    std::string name = readWalkText(calls.text, item, calls.nameId, status);
    OwnedHandle found;
    requireStatus(calls.itemByName(collection, name.c_str(), found.receive()), IVICONFIG_SUCCESS,
                  calls.finding);
    // The item found by name must report the very name that was looked up.
    require(readWalkText(calls.text, found.get(), calls.nameId, status) == name, calls.sameName);
    requireDisposed(found, calls.disposing);
}

// Walks a collection whose items have unique names: each is described, then found by its name.
void walkNamedCollection(Walk &walk, IviHandle collection, const CollectionCalls &calls,
                         const NamedItemCalls &byName, void (*describe)(Walk &, IviHandle))
{
    // Describing first means a failing name read is reported with its own message before the
    // look-up by name is tried.
    walkCollection(collection, calls, [&](IviHandle item) {
        describe(walk, item);
        requireFoundByName(collection, item, byName);
    });
}

void describeComponents(Walk &walk, IviHandle collection)
{
    const CollectionCalls components = {
        IviConfig_GetDataComponentCount, IviConfig_GetDataComponentItemByIndex,
        "data component count",          "data component by index",
        "data component past the end",   "dispose component"};
    const NamedItemCalls byName = {IviConfig_GetDataComponentItemByName,
                                   IviConfig_GetDataComponentPropertyViString,
                                   IVICONFIG_VAL_DATA_COMPONENT_NAME,
                                   "data component by name",
                                   "the data component found by name has that name",
                                   "dispose found component"};
    walkNamedCollection(walk, collection, components, byName, describeComponent);
}

void describeModule(Walk &walk, IviHandle module)
{
    IviStatus status = 0;
    std::string name = moduleText(module, IVICONFIG_VAL_CONFIG_COMPONENT_NAME, status);
    requireStatus(status, IVICONFIG_SUCCESS, "software module name");
    require(!name.empty(), "a software module has a name");
    addLine(walk, "SoftwareModule '" + name + "'");
    ++walk.depth;
    // Every property listed in modulePropertyInfo must read as text with success.
    for (const ModulePropertyInfo &property : modulePropertyInfo) {
        std::string value = moduleText(module, property.id, status);
        requireStatus(status, IVICONFIG_SUCCESS, "software module text property");
        addLine(walk, "text " + std::to_string(property.id) + " = '" + value + "'");
    }
    // Property id 3 must be rejected as unknown; the text read is thrown away.
    moduleText(module, 3, status);
    requireStatus(status, IVICONFIG_ERROR_UNKNOWN_PROPERTY, "software module property 3");
    OwnedHandle references;
    // The module's referenced Published APIs are walked with the same checks as the store's, one
    // level deeper.
    requireStatus(IviConfig_GetSoftwareModulePublishedAPICollection(module, references.receive()),
                  IVICONFIG_SUCCESS, "reference collection");
    addLine(walk, "references:");
    describeApis(walk, references.get());
    requireDisposed(references, "dispose references");
    OwnedHandle components;
    requireStatus(IviConfig_GetConfigComponentDataComponentCollection(module, components.receive()),
                  IVICONFIG_SUCCESS, "module data component collection");
    describeComponents(walk, components.get());
    requireDisposed(components, "dispose components");
    --walk.depth;
}

void describeModules(Walk &walk, IviHandle collection)
{
    const CollectionCalls modules = {
        IviConfig_GetSoftwareModuleCount, IviConfig_GetSoftwareModuleItemByIndex,
        "software module count",          "software module by index",
        "software module past the end",   "dispose module"};
    const NamedItemCalls byName = {IviConfig_GetSoftwareModuleItemByName,
                                   IviConfig_GetSoftwareModulePropertyViString,
                                   IVICONFIG_VAL_CONFIG_COMPONENT_NAME,
                                   "software module by name",
                                   "the software module found by name has that name",
                                   "dispose found module"};
    walkNamedCollection(walk, collection, modules, byName, describeModule);
}

} // namespace

// The message goes where the sanitizers report, which libFuzzer keeps visible when it closes
// the target's standard error (-close_fd_mask=2, as the import fuzzer needs).
[[noreturn]] void brokenPromise(const std::string &message)
{
    // Goes through the sanitizer's summary channel rather than standard error, then aborts so that
    // the input is kept.
    __sanitizer_report_error_summary(("broken promise: " + message).c_str());
    std::abort();
}

void require(bool condition, const char *what)
{
    if (!condition)
        brokenPromise(what);
}

void requireStatus(IviStatus status, IviStatus expected, const char *call)
{
    if (status == expected)
        return;
    // The library's own error text is added in parentheses after the status and the expected
    // value.
    char text[256] = "";
    IviConfig_GetError(sizeof text, text);
    brokenPromise(std::string(call) + ": status " + statusText(status) + ", expected " +
                  statusText(expected) + " (" + text + ")");
}

std::string describeConfiguration(IviHandle config)
{
    useLinkedLibrary();
    Walk walk;
    OwnedHandle apis;
    OwnedHandle modules;
    // Both store collections are fetched before any line is written and disposed only after both
    // walks, with each disposal checked.
    requireStatus(IviConfig_GetConfigStorePublishedAPICollection(config, apis.receive()),
                  IVICONFIG_SUCCESS, "store Published API collection");
    requireStatus(IviConfig_GetConfigStoreSoftwareModuleCollection(config, modules.receive()),
                  IVICONFIG_SUCCESS, "store software module collection");
    addLine(walk, "Published APIs:");
    describeApis(walk, apis.get());
    addLine(walk, "Software modules:");
    describeModules(walk, modules.get());
    requireDisposed(apis, "dispose store APIs");
    requireDisposed(modules, "dispose store modules");
    return walk.text;
}

void requireSameContent(const std::string &expected, const std::string &actual, const char *what)
{
    if (expected == actual)
        return;
    std::istringstream expectedLines(expected);
    std::istringstream actualLines(actual);
    std::string wanted;
    std::string got;
    for (int line = 1;; ++line) {
        bool haveWanted = static_cast<bool>(std::getline(expectedLines, wanted));
        bool haveGot = static_cast<bool>(std::getline(actualLines, got));
        if (!haveWanted || !haveGot || wanted != got)
            brokenPromise(std::string(what) + ": line " + std::to_string(line) +
                          " differs\n  expected: " + (haveWanted ? wanted : "(end)") +
                          "\n  actual:   " + (haveGot ? got : "(end)"));
    }
}

std::string readWholeFile(const std::string &path)
{
    // Binary mode, so the bytes come back exactly as stored, with no line-ending translation.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeWholeFile(const std::string &path, const void *data, std::size_t size)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    require(file != nullptr, "the fuzz input can be written to a file");
    // fwrite is skipped for an empty input, so a zero-byte file is made and a null data pointer is
    // never passed.
    bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    // The result of fclose is checked too, since buffered data that fails to reach the file can
    // first show as an error at close.
    require(std::fclose(file) == 0 && written, "the fuzz input is written whole");
}

namespace
{

// Every folder made by makeWorkFolder, in the order made, so that all of them can be removed at
// exit.
std::vector<std::string> workFolders;

void removeWorkFolders()
{
    for (const std::string &folder : workFolders) {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing while the process exits; a
        // folder that cannot be removed is left in place.
        std::filesystem::remove_all(folder, ignored);
    }
}

} // namespace

std::string makeWorkFolder(const char *purpose)
{
    // A writable /dev/shm comes first, then TMPDIR, and /tmp when TMPDIR is unset.
    const char *base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr ? base : "/tmp") + "/kestrum-" + purpose + "-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so pattern ends up as the path of the folder
    // it made.
    require(::mkdtemp(pattern.data()) != nullptr, "a work folder can be made");
    // The exit handler is registered only with the first folder, so it runs once and removes every
    // folder in the list.
    if (workFolders.empty())
        std::atexit(removeWorkFolders);
    workFolders.push_back(pattern);
    return pattern;
}
