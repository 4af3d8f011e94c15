/*
 * Maps each list kind to the XML elements that hold its items and keeps, in the configuration, a
 * cache of each list's item nodes keyed by owner node and kind. Module and API lists sit in a
 * container element under the store root, while references and data components sit directly under
 * their owner node. listItems builds a list from the tree on first use, noteAppended keeps a
 * cached list current after an append, and noteRemoved drops the list so that the next listItems
 * rebuilds it.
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
    // Reached only for a value outside the enumeration.
    return "";
}

ListKey storeListKey(const Configuration &config, ListKind kind)
{
    return ListKey{storeRoot(config).internal_object(), kind};
}

pugi::xml_node itemParent(ListKey key)
{
    pugi::xml_node owner(key.owner);
    if (!isStoreList(key.kind))
        return owner;
    // For a store list the owner is the store root; a missing container gives a null node, whose
    // children range is empty, so the list is empty.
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
    // Example: a store with only a modules container gets the APIs container inserted before it; a
    // store with neither gets it appended.
    if (kind == ListKind::publishedApis && modules)
        return root.insert_child_before(schema::apisElement, modules);
    return root.append_child(containerOf(kind));
}

const std::vector<pugi::xml_node> &listItems(Configuration &config, ListKey key)
{
    auto cached = config.lists.find(key);
    if (cached != config.lists.end())
        return cached->second;
    std::vector<pugi::xml_node> items;
    const char *element = itemElementOf(key.kind);
    for (pugi::xml_node child : itemParent(key).children(element))
        items.push_back(child);
    // The returned reference points into config.lists, so it must not be used after noteRemoved,
    // or a failed noteAppended, erases this key.
    return config.lists.emplace(key, std::move(items)).first->second;
}

void noteAppended(Configuration &config, ListKey key, pugi::xml_node item)
{
    auto cached = config.lists.find(key);
    // With nothing cached there is nothing to keep current, and the next listItems reads the new
    // item from the tree.
    if (cached == config.lists.end())
        return;
    try {
        cached->second.push_back(item);
    } catch (const std::bad_alloc &) {
        config.lists.erase(cached); // rebuilt on next use
    }
}

void noteRemoved(Configuration &config, ListKey key)
{
    config.lists.erase(key);
}

pugi::xml_node findComponent(Configuration &config, pugi::xml_node owner, std::string_view name)
{
    ListKey key{owner.internal_object(), ListKind::dataComponents};
    // A linear scan of the cached list, so with duplicate names the first item in document order
    // wins.
    for (pugi::xml_node item : listItems(config, key))
        if (name == item.attribute(schema::nameAttribute).value())
            return item;
    return {};
}

} // namespace config_server
