// Argument checks and look-ups shared by the entry points.
#ifndef KESTRUM_CONFIG_SERVER_API_SUPPORT_H
#define KESTRUM_CONFIG_SERVER_API_SUPPORT_H

#include "handle_registry.h"
#include "item_lists.h"

namespace config_server
{

namespace schema
{
struct Property;
}

// A property of one item: the item's handle resolved, and the property's row in its table.
struct ResolvedProperty {
    Resolved target;
    const schema::Property *property = nullptr;
};

// The properties of one kind of item, and how an error names such an item ("a software module").
struct PropertyTable {
    HandleKind kind;
    const schema::Property *(*lookUp)(IviInt32 id);
    const char *itemName;
};

// NULL_POINTER when an out or in pointer is missing; what names the argument.
IviStatus requirePointer(const char *operation, const void *pointer, const char *what);

// Resolves handle as one of the kinds allowed, then requires the pointer the call needs.
IviStatus resolveWithPointer(const char *operation, IviHandle handle,
                             std::initializer_list<HandleKind> allowed, const void *pointer,
                             const char *what, Resolved &out);

// Resolves the item's handle and looks its property up: UNKNOWN_PROPERTY for an id the table
// lacks.
IviStatus resolveItemProperty(const char *operation, IviHandle item, const PropertyTable &table,
                              IviInt32 propertyId, ResolvedProperty &out);

// The property's text as the store holds it ("" when unset).
const char *storedText(const ResolvedProperty &found);

// Copies the property's text to the caller's buffer.
IviStatus readStoredText(const char *operation, const ResolvedProperty &found, IviInt32 bufferSize,
                         char *buffer);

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
