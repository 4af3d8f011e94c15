// Argument checks and look-ups shared by the entry points.
#ifndef KESTRUM_CONFIG_SERVER_API_SUPPORT_H
#define KESTRUM_CONFIG_SERVER_API_SUPPORT_H

#include "handle_registry.h"
#include "item_lists.h"

namespace config_server
{

// NULL_POINTER when an out or in pointer is missing; what names the argument.
IviStatus requirePointer(const char *operation, const void *pointer, const char *what);

// Resolves handle as one of the kinds allowed, then requires the pointer the call needs.
IviStatus resolveWithPointer(const char *operation, IviHandle handle,
                             std::initializer_list<HandleKind> allowed, const void *pointer,
                             const char *what, Resolved &out);

// A text the store can carry: not null, UTF-8, no control character but tab, LF and CR.
IviStatus checkText(const char *operation, const char *text, const char *what);

// A text as above that is also not empty.
IviStatus checkName(const char *operation, const char *name, const char *what);

// The list a collection handle stands for.
ListKey listKeyOf(const Resolved &collection);

// Checks index against 1..count of the list.
IviStatus checkIndex(const char *operation, IviInt32 index, std::size_t count);

// The store's Published API a reference element names.
pugi::xml_node referencedApi(const Configuration &config, pugi::xml_node reference);

// Hands out the out handle of an item; writes *out only on success.
IviStatus handOutNewItem(const char *operation, Configuration &config, HandleKind kind,
                         pugi::xml_node item, IviHandle *out);

} // namespace config_server

#endif
