// Published APIs of the store, and the references of software modules to them.
#include "api_support.h"
#include "call_boundary.h"
#include "caller_text.h"
#include "number_text.h"
#include "store_schema.h"
#include "text_buffer.h"

#include <optional>

namespace config_server
{

namespace
{

// Returns the attribute's text through pugixml, which gives an empty string rather than a null
// pointer when the attribute is absent, so the result can always be compared or copied.
const char *attributeOf(pugi::xml_node api, const char *name)
{
    return api.attribute(name).value();
}

// Gives no value both when the attribute is missing and when its text does not parse as a 32-bit
// integer, so a malformed stored version counts as unset: "7" gives 7, while an absent attribute
// or "x" gives nullopt.
std::optional<std::int32_t> versionOf(pugi::xml_node api, const char *attribute)
{
    std::int32_t version = 0;
    if (!api.attribute(attribute) || !parseInt32(api.attribute(attribute).value(), version))
        return std::nullopt;
    return version;
}

// The fields that decide whether two Published APIs are the same entry. Name and type view the
// node's attribute text, so an identity should not be kept across changes to that node.
struct ApiIdentity {
    std::string_view name;
    std::string_view type;
    std::optional<std::int32_t> major;
    std::optional<std::int32_t> minor;
};

// Reads all four identity fields from one API element; either version may come back unset.
ApiIdentity identityOf(pugi::xml_node api)
{
    return {attributeOf(api, schema::nameAttribute), attributeOf(api, schema::typeAttribute),
            versionOf(api, schema::majorVersionAttribute),
            versionOf(api, schema::minorVersionAttribute)};
}

// Entries without both version numbers equal no other entry.
bool equalComplete(const ApiIdentity &a, const ApiIdentity &b)
{
    // Presence of all four versions is tested first, so the dereferences below only run when every
    // optional holds a value.
    return a.major && a.minor && b.major && b.minor && a.name == b.name && a.type == b.type &&
           *a.major == *b.major && *a.minor == *b.minor;
}

// Builds the quoted description used in error messages, e.g. name "Dmm", type "C", major 1, minor
// 2 gives 'Dmm' of type 'C' version 1.2; the version part is left out unless both numbers are set.
std::string describeApi(const ApiIdentity &api)
{
    std::string text = "'";
    text.append(api.name).append("' of type '").append(api.type).append("'");
    if (api.major && api.minor)
        text += " version " + formatInt32(*api.major) + "." + formatInt32(*api.minor);
    return text;
}

// Published API properties are looked up by id in schema::apiProperty, handles must be of the
// publishedApi kind, and "a Published API" names the item in error text.
const PropertyTable apiProperties = {HandleKind::publishedApi, schema::apiProperty,
                                     "a Published API"};

// Resolves the handle and property id, then rejects a property whose value kind differs from the
// accessor's, so reading a version through the string getter fails with a type mismatch instead of
// returning its text.
IviStatus resolveProperty(const char *operation, IviHandle api, IviInt32 propertyId,
                          schema::ValueKind accessor, ResolvedProperty &found)
{
    IviStatus status = resolveItemProperty(operation, api, apiProperties, propertyId, found);
    if (status != IVICONFIG_SUCCESS)
        return status;
    if (found.property->kind != accessor)
        return fail(operation, IVICONFIG_ERROR_TYPE_MISMATCH,
                    {"the ", found.property->label, " of a Published API is a ",
                     schema::valueKindName(found.property->kind), " property, not a ",
                     schema::valueKindName(accessor), " one"});
    return IVICONFIG_SUCCESS;
}

// Applies the new number to a copy of the entry's identity and compares that copy with every other
// Published API in the store; the attribute is written only if no other complete entry would then
// be equal. Any property id other than the major version is applied to the minor one. Example: an
// entry with major 1 and no minor, set to minor 0 while another entry with the same name and type
// is 1.0, fails with already exists and the stored value is left unchanged.
IviStatus setVersion(const char *operation, Configuration &config, pugi::xml_node api,
                     const schema::Property &property, IviInt32 value)
{
    ApiIdentity changed = identityOf(api);
    if (property.id == IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION)
        changed.major = value;
    else
        changed.minor = value;
    // Skipping the entry itself lets a caller set a version to the value it already has without
    // tripping the duplicate check.
    for (pugi::xml_node other : listItems(config, storeListKey(config, ListKind::publishedApis)))
        if (other != api && equalComplete(changed, identityOf(other)))
            return fail(operation, IVICONFIG_ERROR_ALREADY_EXISTS,
                        {"the Published API ", describeApi(changed), " already exists"});
    // If the write fails the node keeps its old value, because nothing else was changed before
    // this point.
    if (!schema::setAttribute(api, property.attribute, formatInt32(value).c_str()))
        return failOutOfMemory(operation);
    return IVICONFIG_SUCCESS;
}

// Counts up from nextApiNumber until it reaches an id not yet in apisById. The counter moves on
// every attempt: with "api3" taken and the counter at 3, this returns "api4" and leaves the
// counter at 5.
std::string unusedApiId(Configuration &config)
{
    for (;;) {
        std::string id = "api" + std::to_string(config.nextApiNumber++);
        if (config.content->apisById.count(id) == 0)
            return id;
    }
}

// Creates the store's API container if needed and appends an element with id, name and type. If
// any attribute cannot be set, the half-built element is removed again, so an empty result means
// the document is unchanged.
pugi::xml_node appendApi(Configuration &config, const std::string &id, const char *name,
                         const char *type)
{
    pugi::xml_node container = ensureStoreContainer(config, ListKind::publishedApis);
    if (!container)
        return {};
    pugi::xml_node api = container.append_child(schema::apiElement);
    if (!api)
        return {};
    if (schema::setAttribute(api, schema::idAttribute, id.c_str()) &&
        schema::setAttribute(api, schema::nameAttribute, name) &&
        schema::setAttribute(api, schema::typeAttribute, type))
        return api;
    container.remove_child(api);
    return {};
}

// Checks the collection handle, the out pointer, the name (non-empty XML text) and the type (XML
// text, which may be empty) before anything is changed.
IviStatus createApi(const char *operation, IviHandle collection, const char *name, const char *type,
                    IviHandle *out)
{
    Resolved target;
    IviStatus status =
        resolveWithPointer(operation, collection, {HandleKind::publishedApiCollection}, out,
                           "Published API out pointer", target);
    if (status == IVICONFIG_SUCCESS)
        status = checkName(operation, name, "name");
    if (status == IVICONFIG_SUCCESS)
        status = checkText(operation, type, "type");
    if (status != IVICONFIG_SUCCESS)
        return status;
    // A new entry has no version numbers yet, so it equals no other entry: only the version
    // that completes it can make it a duplicate (setVersion).
    Configuration &config = *target.config;
    // The list key is taken before the new element exists so that both noteAppended and
    // noteRemoved below use the same key.
    ListKey key = storeListKey(config, ListKind::publishedApis);
    std::string id = unusedApiId(config);
    // The new id is reserved in apisById with an empty node before the element is built; on
    // success the node is filled in, and on any failure the entry is erased at the end.
    auto inserted = config.content->apisById.emplace(id, pugi::xml_node());
    pugi::xml_node api = appendApi(config, id, name, type);
    if (api) {
        inserted.first->second = api;
        noteAppended(config, key, api);
        status = handOutNewItem(operation, config, HandleKind::publishedApi, api, out);
        if (status == IVICONFIG_SUCCESS)
            return status;
        // No handle could be issued, so creation is undone in reverse order: forget what is
        // recorded for the subtree, detach the element, then note the removal for the list.
        forgetSubtree(config, api);
        api.parent().remove_child(api);
        noteRemoved(config, key);
    }
    config.content->apisById.erase(inserted.first);
    // A status still equal to success here means appendApi returned an empty node, which is
    // reported as out of memory; any error from handOutNewItem is passed on unchanged.
    return status == IVICONFIG_SUCCESS ? failOutOfMemory(operation) : status;
}

// Linear scan of the module's reference elements for the first whose ref attribute equals the id;
// returns an empty node if none matches.
pugi::xml_node findReference(pugi::xml_node module, std::string_view id)
{
    for (pugi::xml_node reference : module.children(schema::referenceElement))
        if (id == reference.attribute(schema::refAttribute).value())
            return reference;
    return {};
}

// The first software module that refers to the Published API, or an empty node.
pugi::xml_node firstUser(Configuration &config, std::string_view id)
{
    // Scans every software module in the store in order, so the cost grows with modules times
    // references each.
    for (pugi::xml_node module : listItems(config, storeListKey(config, ListKind::softwareModules)))
        if (findReference(module, id))
            return module;
    return {};
}

IviStatus failNotInCollection(const char *operation, pugi::xml_node api)
{
    return fail(
        operation, IVICONFIG_ERROR_NOT_IN_COLLECTION,
        {"the Published API ", describeApi(identityOf(api)), " is not in the collection given"});
}

// Removes a Published API from the store. It must belong to the same configuration and sit
// directly under the store's API list, and it must not be referenced by any module; the error
// names the first referring module found. Only then are the id index entry, recorded handles, the
// element and the list's bookkeeping removed.
IviStatus destroyStoreApi(const char *operation, const Resolved &collection, const Resolved &api)
{
    Configuration &config = *collection.config;
    ListKey key = storeListKey(config, ListKind::publishedApis);
    if (api.config != collection.config || api.entry.node.parent() != itemParent(key))
        return failNotInCollection(operation, api.entry.node);
    // The id views the element's attribute text, so it is used for the index erase before the
    // element is removed.
    std::string_view id = attributeOf(api.entry.node, schema::idAttribute);
    if (pugi::xml_node user = firstUser(config, id))
        return fail(operation, IVICONFIG_ERROR_IN_USE,
                    {"the Published API ", describeApi(identityOf(api.entry.node)),
                     " is referred to by the software module ",
                     quoted(attributeOf(user, schema::nameAttribute))});
    config.content->apisById.erase(std::string(id));
    forgetSubtree(config, api.entry.node);
    itemParent(key).remove_child(api.entry.node);
    noteRemoved(config, key);
    return IVICONFIG_SUCCESS;
}

// In a reference collection the collection handle's node is a module; this removes only that
// module's reference and leaves the Published API itself in the store. An API from another
// configuration, or one the module does not reference, reports not in collection.
IviStatus removeReference(const char *operation, const Resolved &collection, const Resolved &api)
{
    pugi::xml_node module = collection.entry.node;
    pugi::xml_node reference;
    if (api.config == collection.config)
        reference = findReference(module, attributeOf(api.entry.node, schema::idAttribute));
    if (!reference)
        return failNotInCollection(operation, api.entry.node);
    forgetSubtree(*collection.config, reference);
    module.remove_child(reference);
    noteRemoved(*collection.config, {module.internal_object(), ListKind::references});
    return IVICONFIG_SUCCESS;
}

// The same entry point serves two collection kinds: for a reference collection it drops a module's
// reference, for the store's API collection it destroys the API.
IviStatus destroyApi(const char *operation, IviHandle collectionHandle, IviHandle apiHandle)
{
    Resolved collection;
    Resolved api;
    IviStatus status =
        resolve(operation, collectionHandle,
                {HandleKind::publishedApiCollection, HandleKind::referenceCollection}, collection);
    if (status == IVICONFIG_SUCCESS)
        status = resolve(operation, apiHandle, {HandleKind::publishedApi}, api);
    if (status != IVICONFIG_SUCCESS)
        return status;
    if (collection.entry.kind == HandleKind::referenceCollection)
        return removeReference(operation, collection, api);
    return destroyStoreApi(operation, collection, api);
}

// References come before the data components in a module's element.
pugi::xml_node insertReference(pugi::xml_node module)
{
    pugi::xml_node lastReference;
    for (pugi::xml_node reference : module.children(schema::referenceElement))
        lastReference = reference;
    if (lastReference)
        return module.insert_child_after(schema::referenceElement, lastReference);
    if (pugi::xml_node firstComponent = module.child(schema::componentElement))
        return module.insert_child_before(schema::referenceElement, firstComponent);
    return module.append_child(schema::referenceElement);
}

// Makes the module refer to the Published API. Adding a reference that already exists succeeds
// without change.
IviStatus addReference(const char *operation, IviHandle collectionHandle, IviHandle apiHandle)
{
    Resolved collection;
    Resolved api;
    IviStatus status =
        resolve(operation, collectionHandle, {HandleKind::referenceCollection}, collection);
    if (status == IVICONFIG_SUCCESS)
        status = resolve(operation, apiHandle, {HandleKind::publishedApi}, api);
    if (status != IVICONFIG_SUCCESS)
        return status;
    if (api.config != collection.config)
        return fail(operation, IVICONFIG_ERROR_OTHER_CONFIGURATION,
                    {"the Published API ", describeApi(identityOf(api.entry.node)),
                     " belongs to another configuration"});
    pugi::xml_node module = collection.entry.node;
    const char *id = attributeOf(api.entry.node, schema::idAttribute);
    if (findReference(module, id))
        return IVICONFIG_SUCCESS;
    pugi::xml_node reference = insertReference(module);
    if (!reference)
        return failOutOfMemory(operation);
    // If the ref attribute cannot be set, the bare element is removed before noteAppended, so the
    // list bookkeeping never records it.
    if (!reference.append_attribute(schema::refAttribute).set_value(id)) {
        module.remove_child(reference);
        return failOutOfMemory(operation);
    }
    noteAppended(*collection.config, {module.internal_object(), ListKind::references}, reference);
    return IVICONFIG_SUCCESS;
}

} // namespace

} // namespace config_server

using namespace config_server;

extern "C" {

// Resolves a text property of the API and copies its stored text into the caller's buffer of
// bufferSize bytes.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetPublishedAPIPropertyViString(
    IviHandle publishedAPI, IviInt32 propertyId, IviInt32 bufferSize, char *value)
{
    constexpr const char *op = "IviConfig_GetPublishedAPIPropertyViString";
    return guardedCall(op, [&] {
        ResolvedProperty found;
        IviStatus status =
            resolveProperty(op, publishedAPI, propertyId, schema::ValueKind::text, found);
        if (status != IVICONFIG_SUCCESS)
            return status;
        return readStoredText(op, found, bufferSize, value);
    });
}

// The out pointer is checked only after the handle and property resolve, so a bad handle or
// property id reports that error even when value is null.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetPublishedAPIPropertyViInt32(
    IviHandle publishedAPI, IviInt32 propertyId, IviInt32 *value)
{
    constexpr const char *op = "IviConfig_GetPublishedAPIPropertyViInt32";
    return guardedCall(op, [&] {
        ResolvedProperty found;
        IviStatus status =
            resolveProperty(op, publishedAPI, propertyId, schema::ValueKind::int32, found);
        if (status == IVICONFIG_SUCCESS)
            status = requirePointer(op, value, "value out pointer");
        if (status != IVICONFIG_SUCCESS)
            return status;
        *value = versionOf(found.target.entry.node, found.property->attribute).value_or(0);
        return IVICONFIG_SUCCESS;
    });
}

// Sets a version number; setVersion refuses a value that would make this entry equal to another
// complete entry.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_SetPublishedAPIPropertyViInt32(
    IviHandle publishedAPI, IviInt32 propertyId, IviInt32 value)
{
    constexpr const char *op = "IviConfig_SetPublishedAPIPropertyViInt32";
    return guardedCall(op, [&] {
        ResolvedProperty found;
        IviStatus status =
            resolveProperty(op, publishedAPI, propertyId, schema::ValueKind::int32, found);
        if (status != IVICONFIG_SUCCESS)
            return status;
        return setVersion(op, *found.target.config, found.target.entry.node, *found.property,
                          value);
    });
}

// Both caller strings are converted to UTF-8 first; createApi receives pointers into utf8Name and
// utf8Type, which live until the lambda returns.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_CreatePublishedAPI(IviHandle collection,
                                                                    const char *name,
                                                                    const char *type,
                                                                    IviHandle *publishedAPI)
{
    constexpr const char *op = "IviConfig_CreatePublishedAPI";
    return guardedCall(op, [&] {
        CallerText utf8Name;
        CallerText utf8Type;
        IviStatus status = takeCallerText(op, name, "name", utf8Name);
        if (status == IVICONFIG_SUCCESS)
            status = takeCallerText(op, type, "type", utf8Type);
        if (status != IVICONFIG_SUCCESS)
            return status;
        return createApi(op, collection, utf8Name.utf8, utf8Type.utf8, publishedAPI);
    });
}

IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_DestroyPublishedAPI(IviHandle collection,
                                                                     IviHandle publishedAPI)
{
    constexpr const char *op = "IviConfig_DestroyPublishedAPI";
    // Destroys an API from the store, or removes a module's reference to it, depending on the
    // collection handle's kind.
    return guardedCall(op, [&] { return destroyApi(op, collection, publishedAPI); });
}

IVICONFIG_API IviStatus IVICONFIG_CALL
IviConfig_AddPublishedAPIReference(IviHandle referenceCollection, IviHandle publishedAPI)
{
    constexpr const char *op = "IviConfig_AddPublishedAPIReference";
    // Adds a reference from the module behind the reference collection to the given Published API.
    return guardedCall(op, [&] { return addReference(op, referenceCollection, publishedAPI); });
}

} // extern "C"
