/*
 * Shared checks and lookups for the entry points: null pointers, XML text and names, handles with
 * their property ids, 1-based indices, and the list a collection handle stands for. Each failing
 * check reports through fail with the operation's name, and callers chain them by running the next
 * check only while the status is still success. Also reads stored text into caller buffers, maps
 * references to their Published APIs and issues handles for new items.
 */
#include "api_support.h"

#include "error_text.h"
#include "store_schema.h"
#include "text_buffer.h"
#include "utf8_text.h"

#include <string>

namespace config_server
{

IviStatus requirePointer(const char *operation, const void *pointer, const char *what)
{
    if (pointer != nullptr)
        return IVICONFIG_SUCCESS;
    return fail(operation, IVICONFIG_ERROR_NULL_POINTER, {"the ", what, " is a null pointer"});
}

// The pointer is checked only after the handle resolves, so a bad handle is reported even when the
// pointer is also null.
IviStatus resolveWithPointer(const char *operation, IviHandle handle,
                             std::initializer_list<HandleKind> allowed, const void *pointer,
                             const char *what, Resolved &out)
{
    IviStatus status = resolve(operation, handle, allowed, out);
    if (status == IVICONFIG_SUCCESS)
        status = requirePointer(operation, pointer, what);
    return status;
}

// The resolved item is left in out.target even when the property id turns out to be unknown.
IviStatus resolveItemProperty(const char *operation, IviHandle item, const PropertyTable &table,
                              IviInt32 propertyId, ResolvedProperty &out)
{
    IviStatus status = resolve(operation, item, {table.kind}, out.target);
    if (status != IVICONFIG_SUCCESS)
        return status;
    out.property = table.lookUp(propertyId);
    if (out.property == nullptr)
        return fail(operation, IVICONFIG_ERROR_UNKNOWN_PROPERTY,
                    {table.itemName, " has no property ", std::to_string(propertyId)});
    return IVICONFIG_SUCCESS;
}

const char *storedText(const ResolvedProperty &found)
{
    return found.target.entry.node.attribute(found.property->attribute).value();
}

IviStatus readStoredText(const char *operation, const ResolvedProperty &found, IviInt32 bufferSize,
                         char *buffer)
{
    return readText(operation, found.property->label, storedText(found), bufferSize, buffer);
}

// The null check comes first; after that the text must pass checkXmlText, and the error gives the
// byte offset of the problem checkXmlText found.
IviStatus checkText(const char *operation, const char *text, const char *what)
{
    IviStatus status = requirePointer(operation, text, what);
    if (status != IVICONFIG_SUCCESS)
        return status;
    TextCheck check = checkXmlText(text);
    if (check.problem == TextProblem::none)
        return IVICONFIG_SUCCESS;
    return fail(operation, IVICONFIG_ERROR_INVALID_ARGUMENT,
                {"the ", what, " ", describeTextProblem(check), " (at byte ",
                 std::to_string(check.offset), ")"});
}

// Same as checkText, but an empty string is rejected as well; plain text such as a type may be
// empty.
IviStatus checkName(const char *operation, const char *name, const char *what)
{
    IviStatus status = checkText(operation, name, what);
    if (status == IVICONFIG_SUCCESS && name[0] == '\0')
        return fail(operation, IVICONFIG_ERROR_INVALID_ARGUMENT, {"the ", what, " is empty"});
    return status;
}

// Maps a collection handle to the key of the list it enumerates; any kind not named is taken as a
// data-component collection keyed by the collection's own node.
ListKey listKeyOf(const Resolved &collection)
{
    switch (collection.entry.kind) {
    case HandleKind::softwareModuleCollection:
        return storeListKey(*collection.config, ListKind::softwareModules);
    case HandleKind::publishedApiCollection:
        return storeListKey(*collection.config, ListKind::publishedApis);
    case HandleKind::referenceCollection:
        return {collection.entry.node.internal_object(), ListKind::references};
    default:
        return {collection.entry.node.internal_object(), ListKind::dataComponents};
    }
}

// Indices are 1-based: with count 3, indices 1 to 3 pass and 0 or 4 fail. A negative index fails
// the first test, so the cast to size_t never sees it.
IviStatus checkIndex(const char *operation, IviInt32 index, std::size_t count)
{
    if (index >= 1 && static_cast<std::size_t>(index) <= count)
        return IVICONFIG_SUCCESS;
    if (count == 0)
        return fail(operation, IVICONFIG_ERROR_INDEX_OUT_OF_RANGE,
                    {"index ", std::to_string(index), " is out of range: the collection is empty"});
    return fail(operation, IVICONFIG_ERROR_INDEX_OUT_OF_RANGE,
                {"index ", std::to_string(index), " is outside 1..", std::to_string(count)});
}

// Finds the Published API a reference names by its ref attribute in apisById; an id with no entry
// gives an empty node.
pugi::xml_node referencedApi(const Configuration &config, pugi::xml_node reference)
{
    auto found = config.content->apisById.find(reference.attribute(schema::refAttribute).value());
    return found == config.content->apisById.end() ? pugi::xml_node() : found->second;
}

// The new handle is written to out only on success; callers check out for null before this is
// called.
IviStatus handOutNewItem(const char *operation, Configuration &config, HandleKind kind,
                         pugi::xml_node item, IviHandle *out)
{
    IviHandle handle = 0;
    IviStatus status = addHandle(operation, config, kind, item, handle);
    if (status == IVICONFIG_SUCCESS)
        *out = handle;
    return status;
}

} // namespace config_server
