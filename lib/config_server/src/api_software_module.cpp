// Software modules of the store.
#include "api_support.h"
#include "call_boundary.h"
#include "caller_text.h"
#include "store_schema.h"
#include "text_buffer.h"

namespace config_server
{

namespace
{

// Software module properties are looked up in schema::moduleProperty, handles must be of the
// softwareModule kind, and "a software module" names the item in error text.
const PropertyTable moduleProperties = {HandleKind::softwareModule, schema::moduleProperty,
                                        "a software module"};

IviStatus failDuplicate(const char *operation, const char *name)
{
    return fail(operation, IVICONFIG_ERROR_DUPLICATE_NAME,
                {"a software module named ", quoted(name), " already exists"});
}

// Renaming to the current name succeeds with no change. Otherwise the new name is reserved in
// modulesByName first, so an existing name fails before the node is touched; if the attribute
// write fails the reservation is undone. The old name is copied into a string because setting the
// attribute replaces the text it pointed to, and it is erased from the index last.
IviStatus renameModule(const char *operation, Configuration &config, pugi::xml_node module,
                       const char *name)
{
    IviStatus status = checkName(operation, name, "name");
    if (status != IVICONFIG_SUCCESS)
        return status;
    auto &modules = config.content->modulesByName;
    std::string oldName = module.attribute(schema::nameAttribute).value();
    if (oldName == name)
        return IVICONFIG_SUCCESS;
    auto inserted = modules.emplace(name, module);
    if (!inserted.second)
        return failDuplicate(operation, name);
    if (!schema::setAttribute(module, schema::nameAttribute, name)) {
        modules.erase(inserted.first);
        return failOutOfMemory(operation);
    }
    modules.erase(oldName);
    return IVICONFIG_SUCCESS;
}

// The name goes through renameModule so that modulesByName stays in step with the attribute; every
// other text property only has to be valid XML text and is written straight to its attribute.
IviStatus setModuleText(const char *operation, IviHandle moduleHandle, IviInt32 propertyId,
                        const char *value)
{
    ResolvedProperty found;
    IviStatus status =
        resolveItemProperty(operation, moduleHandle, moduleProperties, propertyId, found);
    if (status != IVICONFIG_SUCCESS)
        return status;
    if (propertyId == IVICONFIG_VAL_CONFIG_COMPONENT_NAME)
        return renameModule(operation, *found.target.config, found.target.entry.node, value);
    status = checkText(operation, value, found.property->label);
    if (status != IVICONFIG_SUCCESS)
        return status;
    if (!schema::setAttribute(found.target.entry.node, found.property->attribute, value))
        return failOutOfMemory(operation);
    return IVICONFIG_SUCCESS;
}

// The name is reserved in modulesByName before any element is created, so a duplicate is rejected
// with the document unchanged.
IviStatus createModule(const char *operation, IviHandle collection, const char *name,
                       IviHandle *out)
{
    Resolved target;
    IviStatus status =
        resolveWithPointer(operation, collection, {HandleKind::softwareModuleCollection}, out,
                           "software module out pointer", target);
    if (status == IVICONFIG_SUCCESS)
        status = checkName(operation, name, "name");
    if (status != IVICONFIG_SUCCESS)
        return status;
    Configuration &config = *target.config;
    auto inserted = config.content->modulesByName.emplace(name, pugi::xml_node());
    if (!inserted.second)
        return failDuplicate(operation, name);
    pugi::xml_node container = ensureStoreContainer(config, ListKind::softwareModules);
    pugi::xml_node module =
        container ? container.append_child(schema::moduleElement) : pugi::xml_node();
    // Status starts as out of memory so that a missing container, a failed append or a failed name
    // attribute all report it; an error from handOutNewItem replaces it and is passed on.
    status = IVICONFIG_ERROR_OUT_OF_MEMORY;
    if (module && schema::setAttribute(module, schema::nameAttribute, name)) {
        inserted.first->second = module;
        status = handOutNewItem(operation, config, HandleKind::softwareModule, module, out);
    }
    // The append is noted for the list only once a handle has been issued, so a failed creation
    // needs no noteRemoved.
    if (status == IVICONFIG_SUCCESS) {
        noteAppended(config, storeListKey(config, ListKind::softwareModules), module);
        return status;
    }
    // Undoes creation in reverse: forget what is recorded for the element's subtree, then detach
    // it; the name reservation is dropped afterwards in every failing case.
    if (module) {
        forgetSubtree(config, module);
        container.remove_child(module);
    }
    config.content->modulesByName.erase(inserted.first);
    return status == IVICONFIG_ERROR_OUT_OF_MEMORY ? failOutOfMemory(operation) : status;
}

// Destroys a module that belongs to the same configuration and sits directly under the store's
// module list. No check for other users is made; the module's references and components are
// removed with its element.
IviStatus destroyModule(const char *operation, IviHandle collectionHandle, IviHandle moduleHandle)
{
    Resolved collection;
    Resolved module;
    IviStatus status =
        resolve(operation, collectionHandle, {HandleKind::softwareModuleCollection}, collection);
    if (status == IVICONFIG_SUCCESS)
        status = resolve(operation, moduleHandle, {HandleKind::softwareModule}, module);
    if (status != IVICONFIG_SUCCESS)
        return status;
    Configuration &config = *collection.config;
    ListKey key = storeListKey(config, ListKind::softwareModules);
    pugi::xml_node node = module.entry.node;
    if (module.config != collection.config || node.parent() != itemParent(key))
        return fail(operation, IVICONFIG_ERROR_NOT_IN_COLLECTION,
                    {"the software module ", quoted(node.attribute(schema::nameAttribute).value()),
                     " is not in the collection given"});
    // The name is erased from the index while the element still exists, because the name text
    // belongs to the element.
    config.content->modulesByName.erase(node.attribute(schema::nameAttribute).value());
    forgetSubtree(config, node);
    itemParent(key).remove_child(node);
    noteRemoved(config, key);
    return IVICONFIG_SUCCESS;
}

} // namespace

} // namespace config_server

using namespace config_server;

extern "C" {

// Copies a text property of the module into the caller's buffer, going through the property table
// with no extra kind check.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetSoftwareModulePropertyViString(
    IviHandle softwareModule, IviInt32 propertyId, IviInt32 bufferSize, char *value)
{
    constexpr const char *op = "IviConfig_GetSoftwareModulePropertyViString";
    return guardedCall(op, [&] {
        ResolvedProperty found;
        IviStatus status =
            resolveItemProperty(op, softwareModule, moduleProperties, propertyId, found);
        if (status != IVICONFIG_SUCCESS)
            return status;
        return readStoredText(op, found, bufferSize, value);
    });
}

IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_SetSoftwareModulePropertyViString(
    IviHandle softwareModule, IviInt32 propertyId, const char *value)
{
    constexpr const char *op = "IviConfig_SetSoftwareModulePropertyViString";
    return guardedCall(op, [&] {
        // withCallerText converts the caller's value to UTF-8 and passes it to setModuleText.
        return withCallerText(op, value, "value", [&](const char *utf8Value) {
            return setModuleText(op, softwareModule, propertyId, utf8Value);
        });
    });
}

IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_CreateSoftwareModule(IviHandle collection,
                                                                      const char *name,
                                                                      IviHandle *softwareModule)
{
    constexpr const char *op = "IviConfig_CreateSoftwareModule";
    return guardedCall(op, [&] {
        // The name is converted to UTF-8 before the duplicate check, so names are compared in that
        // form.
        return withCallerText(op, name, "name", [&](const char *utf8Name) {
            return createModule(op, collection, utf8Name, softwareModule);
        });
    });
}

IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_DestroySoftwareModule(IviHandle collection,
                                                                       IviHandle softwareModule)
{
    constexpr const char *op = "IviConfig_DestroySoftwareModule";
    // Destroys a module from the store's module collection.
    return guardedCall(op, [&] { return destroyModule(op, collection, softwareModule); });
}

} // extern "C"
