// The collections: getting them, counting them, and their items by index and by name.
#include "api_support.h"
#include "call_boundary.h"
#include "caller_text.h"
#include "store_schema.h"

namespace config_server
{

namespace
{

// Resolves the owner handle as ownerKind and requires a non-null out pointer. It then hands out a
// new handle of collectionKind that is bound to the owner's own node, so the items are later
// listed from that node. A software module owner always passes. A data component owner gets a
// collection only when it is a Structure.
IviStatus getCollection(const char *operation, IviHandle owner, HandleKind ownerKind,
                        HandleKind collectionKind, IviHandle *collection)
{
    Resolved target;
    IviStatus status = resolveWithPointer(operation, owner, {ownerKind}, collection,
                                          "collection out pointer", target);
    if (status != IVICONFIG_SUCCESS)
        return status;
    // Only data components carry this check. Every other kind of data component has no child
    // components, so asking for its collection is refused with a type mismatch that names the
    // component.
    if (ownerKind == HandleKind::dataComponent &&
        target.entry.node.attribute(schema::typeAttribute).value() != schema::structureType)
        return fail(operation, IVICONFIG_ERROR_TYPE_MISMATCH,
                    {"the data component ",
                     quoted(target.entry.node.attribute(schema::nameAttribute).value()),
                     " is not a Structure"});
    // The new handle belongs to the owner's configuration, and its node is the owner's element, so
    // countItems and itemByIndex reach the owner's children through listKeyOf.
    return handOutNewItem(operation, *target.config, collectionKind, target.entry.node, collection);
}

// The store's own collections belong to the configuration, not to an element.
IviStatus getStoreCollection(const char *operation, IviHandle config, HandleKind collectionKind,
                             IviHandle *collection)
{
    // Here the handle must be a configuration, and the collection is checked only for a non-null
    // out pointer.
    Resolved target;
    IviStatus status = resolveWithPointer(operation, config, {HandleKind::configuration},
                                          collection, "collection out pointer", target);
    if (status != IVICONFIG_SUCCESS)
        return status;
    // The empty node stands for "the store itself", since the store's modules and published APIs
    // hang off no single element.
    return handOutNewItem(operation, *target.config, collectionKind, {}, collection);
}

// Resolves the collection as one of the allowed kinds, then counts the nodes that listItems
// returns for its list key. The size is narrowed to IviInt32 when it is written to the caller's
// count.
IviStatus countItems(const char *operation, IviHandle collection,
                     std::initializer_list<HandleKind> kinds, IviInt32 *count)
{
    Resolved target;
    IviStatus status =
        resolveWithPointer(operation, collection, kinds, count, "count out pointer", target);
    if (status != IVICONFIG_SUCCESS)
        return status;
    *count = static_cast<IviInt32>(listItems(*target.config, listKeyOf(target)).size());
    return IVICONFIG_SUCCESS;
}

// Indexes are one-based. checkIndex tests the index against the list's size before it is used, so
// with three items, index 1 reads items[0] and index 3 reads items[2].
IviStatus itemByIndex(const char *operation, IviHandle collection,
                      std::initializer_list<HandleKind> kinds, HandleKind itemKind, IviInt32 index,
                      IviHandle *item)
{
    Resolved target;
    IviStatus status =
        resolveWithPointer(operation, collection, kinds, item, "item out pointer", target);
    if (status != IVICONFIG_SUCCESS)
        return status;
    // The list comes from the configuration through the collection's list key, the same list
    // countItems measures, so a count and the indexes stay in step.
    const std::vector<pugi::xml_node> &items = listItems(*target.config, listKeyOf(target));
    status = checkIndex(operation, index, items.size());
    if (status != IVICONFIG_SUCCESS)
        return status;
    pugi::xml_node node = items[static_cast<std::size_t>(index) - 1];
    // A module's published API collection holds references, not the APIs themselves. The
    // referenced API node is handed out instead, so the item handle is a real publishedApi that
    // can be used like one from the store's own collection.
    if (target.entry.kind == HandleKind::referenceCollection)
        node = referencedApi(*target.config, node);
    return handOutNewItem(operation, *target.config, itemKind, node, item);
}

// An item of a collection by its name: find gives its node, or an empty one when there is none;
// what names the kind of item in the error text.
template <typename Find>
IviStatus itemByName(const char *operation, IviHandle collection, HandleKind collectionKind,
                     HandleKind itemKind, const char *what, const char *name, IviHandle *item,
                     Find find)
{
    // The checks run in a fixed order, and the first failure is reported: the collection handle
    // with a non-null name, then the item out pointer, then the name converted to UTF-8. The
    // lookup compares the converted text. When nothing matches, the error quotes the name and uses
    // what for the kind of item.
    Resolved target;
    CallerText utf8Name;
    IviStatus status =
        resolveWithPointer(operation, collection, {collectionKind}, name, "name", target);
    if (status == IVICONFIG_SUCCESS)
        status = requirePointer(operation, item, "item out pointer");
    if (status == IVICONFIG_SUCCESS)
        status = takeCallerText(operation, name, "name", utf8Name);
    if (status != IVICONFIG_SUCCESS)
        return status;
    // find sees the whole resolved collection, so each caller chooses its own scope: a map over
    // the configuration's modules, or a search under the collection's node.
    pugi::xml_node found = find(target, utf8Name.utf8);
    if (!found)
        return fail(operation, IVICONFIG_ERROR_NOT_FOUND,
                    {"no ", what, " named ", quoted(utf8Name.utf8)});
    return handOutNewItem(operation, *target.config, itemKind, found, item);
}

} // namespace

} // namespace config_server

using namespace config_server;

extern "C" {

// Each entry point passes its own name as op, so every error text names the call that failed, and
// runs its work inside guardedCall. This one gives the store's software modules, which are owned
// by the configuration and not by any element.
IVICONFIG_API IviStatus IVICONFIG_CALL
IviConfig_GetConfigStoreSoftwareModuleCollection(IviHandle config, IviHandle *collection)
{
    constexpr const char *op = "IviConfig_GetConfigStoreSoftwareModuleCollection";
    return guardedCall(op, [&] {
        return getStoreCollection(op, config, HandleKind::softwareModuleCollection, collection);
    });
}

// Gives the store's own published APIs. Their items are the API nodes themselves, with no
// references to follow.
IVICONFIG_API IviStatus IVICONFIG_CALL
IviConfig_GetConfigStorePublishedAPICollection(IviHandle config, IviHandle *collection)
{
    constexpr const char *op = "IviConfig_GetConfigStorePublishedAPICollection";
    return guardedCall(op, [&] {
        return getStoreCollection(op, config, HandleKind::publishedApiCollection, collection);
    });
}

// A module's published APIs come as a referenceCollection, so itemByIndex follows each entry to
// the store's API it names.
IVICONFIG_API IviStatus IVICONFIG_CALL
IviConfig_GetSoftwareModulePublishedAPICollection(IviHandle softwareModule, IviHandle *collection)
{
    constexpr const char *op = "IviConfig_GetSoftwareModulePublishedAPICollection";
    return guardedCall(op, [&] {
        return getCollection(op, softwareModule, HandleKind::softwareModule,
                             HandleKind::referenceCollection, collection);
    });
}

// Takes a software module handle, and the collection lists the module's top-level data components.
IVICONFIG_API IviStatus IVICONFIG_CALL
IviConfig_GetConfigComponentDataComponentCollection(IviHandle softwareModule, IviHandle *collection)
{
    constexpr const char *op = "IviConfig_GetConfigComponentDataComponentCollection";
    return guardedCall(op, [&] {
        return getCollection(op, softwareModule, HandleKind::softwareModule,
                             HandleKind::dataComponentCollection, collection);
    });
}

// The handle must be a data component whose type is Structure. Any other type fails with a type
// mismatch.
IVICONFIG_API IviStatus IVICONFIG_CALL
IviConfig_GetStructureDataComponentCollection(IviHandle structure, IviHandle *collection)
{
    constexpr const char *op = "IviConfig_GetStructureDataComponentCollection";
    return guardedCall(op, [&] {
        return getCollection(op, structure, HandleKind::dataComponent,
                             HandleKind::dataComponentCollection, collection);
    });
}

// Only a store's software module collection is accepted.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetSoftwareModuleCount(IviHandle collection,
                                                                        IviInt32 *count)
{
    constexpr const char *op = "IviConfig_GetSoftwareModuleCount";
    return guardedCall(op, [&] {
        return countItems(op, collection, {HandleKind::softwareModuleCollection}, count);
    });
}

// Both the store's published API collection and a module's reference collection are accepted. Each
// counts its own list.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetPublishedAPICount(IviHandle collection,
                                                                      IviInt32 *count)
{
    constexpr const char *op = "IviConfig_GetPublishedAPICount";
    return guardedCall(op, [&] {
        return countItems(op, collection,
                          {HandleKind::publishedApiCollection, HandleKind::referenceCollection},
                          count);
    });
}

// Works for a module's data components and for a structure's, since both use the same collection
// kind.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetDataComponentCount(IviHandle collection,
                                                                       IviInt32 *count)
{
    constexpr const char *op = "IviConfig_GetDataComponentCount";
    return guardedCall(op, [&] {
        return countItems(op, collection, {HandleKind::dataComponentCollection}, count);
    });
}

// The index is one-based, from 1 to the count of the same collection.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetSoftwareModuleItemByIndex(IviHandle collection,
                                                                              IviInt32 index,
                                                                              IviHandle *item)
{
    constexpr const char *op = "IviConfig_GetSoftwareModuleItemByIndex";
    return guardedCall(op, [&] {
        return itemByIndex(op, collection, {HandleKind::softwareModuleCollection},
                           HandleKind::softwareModule, index, item);
    });
}

// Either published API collection is accepted. From a module's collection the handle given is the
// store's referenced API, not the reference.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetPublishedAPIItemByIndex(IviHandle collection,
                                                                            IviInt32 index,
                                                                            IviHandle *item)
{
    constexpr const char *op = "IviConfig_GetPublishedAPIItemByIndex";
    return guardedCall(op, [&] {
        return itemByIndex(op, collection,
                           {HandleKind::publishedApiCollection, HandleKind::referenceCollection},
                           HandleKind::publishedApi, index, item);
    });
}

// Hands out a data component handle for either a module's components or a structure's components.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetDataComponentItemByIndex(IviHandle collection,
                                                                             IviInt32 index,
                                                                             IviHandle *item)
{
    constexpr const char *op = "IviConfig_GetDataComponentItemByIndex";
    return guardedCall(op, [&] {
        return itemByIndex(op, collection, {HandleKind::dataComponentCollection},
                           HandleKind::dataComponent, index, item);
    });
}

// Names are looked up in the configuration's modulesByName map, so the lookup does not walk the
// XML.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetSoftwareModuleItemByName(IviHandle collection,
                                                                             const char *name,
                                                                             IviHandle *item)
{
    constexpr const char *op = "IviConfig_GetSoftwareModuleItemByName";
    return guardedCall(op, [&] {
        return itemByName(op, collection, HandleKind::softwareModuleCollection,
                          HandleKind::softwareModule, "software module", name, item,
                          [](const Resolved &target, const char *utf8Name) {
                              const auto &modules = target.config->content->modulesByName;
                              auto found = modules.find(utf8Name);
                              // A miss gives an empty node, which itemByName turns into a
                              // not-found error.
                              return found == modules.end() ? pugi::xml_node() : found->second;
                          });
    });
}

// findComponent searches under the collection's node, so the same name may exist in different
// structures without clashing.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetDataComponentItemByName(IviHandle collection,
                                                                            const char *name,
                                                                            IviHandle *item)
{
    constexpr const char *op = "IviConfig_GetDataComponentItemByName";
    return guardedCall(op, [&] {
        return itemByName(op, collection, HandleKind::dataComponentCollection,
                          HandleKind::dataComponent, "data component", name, item,
                          [](const Resolved &target, const char *utf8Name) {
                              return findComponent(*target.config, target.entry.node, utf8Name);
                          });
    });
}

} // extern "C"
