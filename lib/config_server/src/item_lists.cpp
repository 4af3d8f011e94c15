/*
 * Keeps per-configuration caches of item lists, each keyed by an owning element and a list kind,
 * built from the document's children on first use. Store modules and Published APIs sit under a
 * container child of the store root, while references and data components sit directly under their
 * owner. The configuration remembers the last list looked up, and a list's name index is built
 * only when a data component is looked up by name. Callers that change the document must report
 * appends, removals and renames so the cached lists and indexes stay in step.
 */
#include "item_lists.h"

#include "store_schema.h"

#include <new>

namespace config_server
{

namespace
{

bool isStoreList(ListKind kind)
{
    return kind == ListKind::softwareModules || kind == ListKind::publishedApis;
}

const char *containerOf(ListKind kind)
{
    return kind == ListKind::publishedApis ? schema::apisElement : schema::modulesElement;
}

} // namespace

const char *itemElementOf(ListKind kind)
{
    switch (kind) {
    case ListKind::softwareModules:
        return schema::moduleElement;
    case ListKind::publishedApis:
        return schema::apiElement;
    case ListKind::references:
        return schema::referenceElement;
    case ListKind::dataComponents:
        return schema::componentElement;
    }
    return "";
}

ListKey storeListKey(const Configuration &config, ListKind kind)
{
    return ListKey{storeRoot(config).internal_object(), kind};
}

pugi::xml_node itemParent(ListKey key)
{
    pugi::xml_node owner(key.owner);
    // Store lists reach their items through the container child, which is empty when the file has
    // none, so the built list comes out empty.
    if (!isStoreList(key.kind))
        return owner;
    return owner.child(containerOf(key.kind));
}

pugi::xml_node ensureStoreContainer(Configuration &config, ListKind kind)
{
    pugi::xml_node root = storeRoot(config);
    pugi::xml_node container = root.child(containerOf(kind));
    if (container)
        return container;
    // Published APIs come first in a file, as the modules refer to them.
    pugi::xml_node modules = root.child(schema::modulesElement);
    if (kind == ListKind::publishedApis && modules)
        return root.insert_child_before(schema::apisElement, modules);
    return root.append_child(containerOf(kind));
}

namespace
{

ItemList &builtList(Configuration &config, ListKey key)
{
    // A hit on the remembered key skips the map lookup; dropList and dropAllLists clear this
    // pointer, so it never outlives its entry.
    if (config.lastList != nullptr && config.lastListKey == key)
        return *config.lastList;
    auto cached = config.lists.find(key);
    if (cached == config.lists.end()) {
        ItemList list;
        const char *element = itemElementOf(key.kind);
        for (pugi::xml_node child : itemParent(key).children(element))
            list.items.push_back(child);
        cached = config.lists.emplace(key, std::move(list)).first;
    }
    config.lastListKey = key;
    config.lastList = &cached->second;
    return cached->second;
}

std::string_view nameOf(pugi::xml_node item)
{
    return item.attribute(schema::nameAttribute).value();
}

void indexNames(ItemList &list)
{
    list.byName.clear();
    for (pugi::xml_node item : list.items)
        list.byName.emplace(nameOf(item), item);
    list.namesIndexed = true;
}

} // namespace

const std::vector<pugi::xml_node> &listItems(Configuration &config, ListKey key)
{
    return builtList(config, key).items;
}

void noteAppended(Configuration &config, ListKey key, pugi::xml_node item)
{
    auto cached = config.lists.find(key);
    if (cached == config.lists.end())
        return;
    // If growing the list or its index fails, the whole list is dropped and rebuilt from the
    // document on next use, so it never misses the item.
    try {
        cached->second.items.push_back(item);
        if (cached->second.namesIndexed)
            cached->second.byName.emplace(nameOf(item), item);
    } catch (const std::bad_alloc &) {
        dropList(config, key); // rebuilt on next use
    }
}

void noteRemoved(Configuration &config, ListKey key)
{
    // Dropped rather than edited, since the removed item's position in the list is not known here.
    dropList(config, key);
}

void dropList(Configuration &config, ListKey key)
{
    if (config.lastList != nullptr && config.lastListKey == key)
        config.lastList = nullptr;
    config.lists.erase(key);
}

void dropAllLists(Configuration &config)
{
    config.lastList = nullptr;
    config.lists.clear();
}

void noteRenamed(Configuration &config, ListKey key)
{
    auto cached = config.lists.find(key);
    if (cached == config.lists.end())
        return;
    // The items stay as they are; only names changed, so findComponent rebuilds the index on its
    // next call.
    cached->second.byName.clear();
    cached->second.namesIndexed = false;
}

pugi::xml_node findComponent(Configuration &config, pugi::xml_node owner, std::string_view name)
{
    ItemList &list = builtList(config, {owner.internal_object(), ListKind::dataComponents});
    if (!list.namesIndexed)
        indexNames(list);
    auto found = list.byName.find(name);
    return found == list.byName.end() ? pugi::xml_node() : found->second;
}

} // namespace config_server
