// The ordered item lists of a configuration: store modules, store Published APIs, a module's
// references, and the data components of a module or structure.
#ifndef KESTRUM_CONFIG_SERVER_ITEM_LISTS_H
#define KESTRUM_CONFIG_SERVER_ITEM_LISTS_H

#include "configuration.h"

namespace config_server
{

const char *itemElementOf(ListKind kind);

// The element whose children are the list's items: a store container (absent in a file that
// has none) or the owner itself.
pugi::xml_node itemParent(ListKey key);

// The store container of that list, made when absent; empty when out of memory.
pugi::xml_node ensureStoreContainer(Configuration &config, ListKind kind);

ListKey storeListKey(const Configuration &config, ListKind kind);

// The items in document order. Built on first use and kept until the list changes shape.
const std::vector<pugi::xml_node> &listItems(Configuration &config, ListKey key);

// Keeps a built list in step with an item appended to it, or drops it after a removal; after a
// rename of one of its items, drops its name index.
void noteAppended(Configuration &config, ListKey key, pugi::xml_node item);
void noteRemoved(Configuration &config, ListKey key);
void noteRenamed(Configuration &config, ListKey key);

// Drops one built list, or all of them, as when their items are destroyed or the content is
// replaced.
void dropList(Configuration &config, ListKey key);
void dropAllLists(Configuration &config);

// The data component of that name among the children of owner, or an empty node.
pugi::xml_node findComponent(Configuration &config, pugi::xml_node owner, std::string_view name);

} // namespace config_server

#endif
