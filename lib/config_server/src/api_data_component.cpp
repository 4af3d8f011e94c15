// Data components and structures, and their typed properties.
#include "api_support.h"
#include "call_boundary.h"
#include "caller_text.h"
#include "number_text.h"
#include "store_schema.h"
#include "text_buffer.h"

namespace config_server
{

namespace
{

using schema::ValueKind;

// An absent attribute gives pugixml's empty string, never null, so the result can be quoted
// directly.
const char *nameOf(pugi::xml_node component)
{
    return component.attribute(schema::nameAttribute).value();
}

const char *typeOf(pugi::xml_node component)
{
    return component.attribute(schema::typeAttribute).value();
}

// A resolved data component property with the kind of value it holds.
struct ComponentProperty : ResolvedProperty {
    // Replaced by resolveComponentProperty with the property's kind, or, for the Value property,
    // with the kind the component's type gives.
    ValueKind kind = ValueKind::text;
};

// Ties data component handles to the component property table; the label is used in error texts.
const PropertyTable componentProperties = {HandleKind::dataComponent, schema::componentProperty,
                                           "a data component"};

// Used when the component's type maps to no value kind, so its Value property has nothing an
// accessor could read or write.
IviStatus failNoValue(const char *operation, pugi::xml_node component)
{
    return fail(operation, IVICONFIG_ERROR_TYPE_MISMATCH,
                {"the data component ", quoted(nameOf(component)), " is of type ",
                 quoted(typeOf(component)),
                 ", which has no ViString, ViInt32, ViBoolean or "
                 "ViReal64 value"});
}

// The Value property's kind depends on the component's type, so its message names the component
// and that type. Every other property has a fixed kind and is described by its label.
IviStatus failKind(const char *operation, const ComponentProperty &found, ValueKind accessor)
{
    pugi::xml_node component = found.target.entry.node;
    if (found.property->id == IVICONFIG_VAL_DATA_COMPONENT_VALUE)
        return fail(operation, IVICONFIG_ERROR_TYPE_MISMATCH,
                    {"the value of the data component ", quoted(nameOf(component)), " (type ",
                     quoted(typeOf(component)), ") is a ", schema::valueKindName(found.kind),
                     ", not a ", schema::valueKindName(accessor)});
    return fail(operation, IVICONFIG_ERROR_TYPE_MISMATCH,
                {"the ", found.property->label, " of a data component is a ",
                 schema::valueKindName(found.kind), " property, not a ",
                 schema::valueKindName(accessor), " one"});
}

// Resolves the handle and property through the shared table, then takes the property's kind. The
// Value property takes its kind from the component's type instead. For example, the Value of a
// component whose type maps to int32, read through the ViString getter, fails the kind check with
// failKind.
IviStatus resolveComponentProperty(const char *operation, IviHandle component, IviInt32 propertyId,
                                   ValueKind accessor, ComponentProperty &out)
{
    IviStatus status =
        resolveItemProperty(operation, component, componentProperties, propertyId, out);
    if (status != IVICONFIG_SUCCESS)
        return status;
    out.kind = out.property->kind;
    if (propertyId == IVICONFIG_VAL_DATA_COMPONENT_VALUE &&
        !schema::valueKindOfType(typeOf(out.target.entry.node), out.kind))
        return failNoValue(operation, out.target.entry.node);
    if (out.kind != accessor)
        return failKind(operation, out, accessor);
    return IVICONFIG_SUCCESS;
}

// The only way setAttribute fails here is taken to be lack of memory.
IviStatus store(const char *operation, const ComponentProperty &found, const char *text)
{
    if (!schema::setAttribute(found.target.entry.node, found.property->attribute, text))
        return failOutOfMemory(operation);
    return IVICONFIG_SUCCESS;
}

// The new name must pass checkName and be unique among the component's siblings. Renaming a
// component to the name it already has finds the component itself and succeeds with nothing
// changed. The rename is noted on the parent's component list before the attribute is written.
IviStatus renameComponent(const char *operation, Configuration &config, pugi::xml_node component,
                          const char *name)
{
    IviStatus status = checkName(operation, name, "name");
    if (status != IVICONFIG_SUCCESS)
        return status;
    pugi::xml_node twin = findComponent(config, component.parent(), name);
    if (twin == component)
        return IVICONFIG_SUCCESS;
    if (twin)
        return fail(operation, IVICONFIG_ERROR_DUPLICATE_NAME,
                    {"a data component named ", quoted(name), " already exists in the collection"});
    noteRenamed(config, {component.parent().internal_object(), ListKind::dataComponents});
    if (!schema::setAttribute(component, schema::nameAttribute, name))
        return failOutOfMemory(operation);
    return IVICONFIG_SUCCESS;
}

// The property is first resolved as text, so a numeric property fails on its kind before the
// read-only check is reached. Type is refused, Name goes through the duplicate check in
// renameComponent, and any other text property is checked and then stored as given.
IviStatus setText(const char *operation, IviHandle component, IviInt32 propertyId,
                  const char *value)
{
    ComponentProperty found;
    IviStatus status =
        resolveComponentProperty(operation, component, propertyId, ValueKind::text, found);
    if (status != IVICONFIG_SUCCESS)
        return status;
    if (propertyId == IVICONFIG_VAL_DATA_COMPONENT_TYPE)
        return fail(operation, IVICONFIG_ERROR_READ_ONLY_PROPERTY,
                    {"the type of a data component is read-only"});
    if (propertyId == IVICONFIG_VAL_DATA_COMPONENT_NAME)
        return renameComponent(operation, *found.target.config, found.target.entry.node, value);
    status = checkText(operation, value, found.property->label);
    if (status != IVICONFIG_SUCCESS)
        return status;
    return store(operation, found, value);
}

// The level the items of a collection owned by owner are at: 1 for a module's components.
int levelOfItems(pugi::xml_node owner)
{
    int level = 1;
    for (pugi::xml_node node = owner; std::string_view(node.name()) == schema::componentElement;
         node = node.parent())
        ++level;
    return level;
}

// The type is the caller's type number; a structure's own entry carries 0 and its type comes from
// the schema instead.
struct NewComponent {
    IviInt32 type = 0;
    const char *name = nullptr;
};

// The name is checked before the type. A type number that typeTextOf does not know is refused, and
// the message states the accepted range.
IviStatus checkNewComponent(const char *operation, const NewComponent &wanted, const char *what)
{
    IviStatus status = checkName(operation, wanted.name, what);
    if (status != IVICONFIG_SUCCESS)
        return status;
    if (schema::typeTextOf(wanted.type) == nullptr)
        return fail(operation, IVICONFIG_ERROR_INVALID_ARGUMENT,
                    {"the type number ", std::to_string(wanted.type), " is not 1 to 4"});
    return IVICONFIG_SUCCESS;
}

// A duplicate name is reported before depth. deepestLevel is the level of the deepest component
// the new one would add, compared against schema::maxComponentLevel.
IviStatus checkRoom(const char *operation, Configuration &config, pugi::xml_node owner,
                    const char *name, int deepestLevel)
{
    if (findComponent(config, owner, name))
        return fail(operation, IVICONFIG_ERROR_DUPLICATE_NAME,
                    {"a data component named ", quoted(name), " already exists in the collection"});
    if (deepestLevel > schema::maxComponentLevel)
        return fail(operation, IVICONFIG_ERROR_TOO_DEEP,
                    {"structures may nest at most ", std::to_string(schema::maxComponentLevel),
                     " levels deep"});
    return IVICONFIG_SUCCESS;
}

// The component counts as appended only when both its name and type attributes are set. A
// half-built element is removed again, and an empty node signals the failure.
pugi::xml_node appendComponent(pugi::xml_node owner, const char *name, const char *type)
{
    pugi::xml_node component = owner.append_child(schema::componentElement);
    if (!component)
        return {};
    if (schema::setAttribute(component, schema::nameAttribute, name) &&
        schema::setAttribute(component, schema::typeAttribute, type))
        return component;
    owner.remove_child(component);
    return {};
}

// Builds the new component (and for a structure its first component) and hands out its handle;
// on any failure the collection is left as it was.
IviStatus addComponent(const char *operation, Configuration &config, pugi::xml_node owner,
                       const char *name, const char *type, const NewComponent *first,
                       IviHandle *out)
{
    // Succeeds only when the component, its first component if there is one, and its handle are
    // all in place. If the status is still out-of-memory, the build did not complete.
    pugi::xml_node component = appendComponent(owner, name, type);
    bool built =
        component && (first == nullptr ||
                      appendComponent(component, first->name, schema::typeTextOf(first->type)));
    IviStatus status = IVICONFIG_ERROR_OUT_OF_MEMORY;
    if (built)
        status = handOutNewItem(operation, config, HandleKind::dataComponent, component, out);
    // Only a component that is fully built and handed out is recorded on the owner's component
    // list.
    if (status == IVICONFIG_SUCCESS) {
        noteAppended(config, {owner.internal_object(), ListKind::dataComponents}, component);
        return status;
    }
    // Anything the configuration keeps for the new subtree is forgotten before its nodes are
    // removed, so nothing refers to them afterwards. A failure from handOutNewItem is passed on as
    // it is; only a failed build is reported as out of memory.
    if (component) {
        forgetSubtree(config, component);
        owner.remove_child(component);
    }
    return status == IVICONFIG_ERROR_OUT_OF_MEMORY ? failOutOfMemory(operation) : status;
}

// A plain component is checked for name and type, and its depth is its collection's level. A
// structure is checked for its own name and for its first component's name and type. Its depth
// test uses level + 1, because the first component sits one level below the structure. For
// example, under a module the structure is at level 1 and its first component at 2.
IviStatus createComponent(const char *operation, IviHandle collection, const NewComponent &wanted,
                          const NewComponent *first, IviHandle *out)
{
    Resolved target;
    IviStatus status =
        resolveWithPointer(operation, collection, {HandleKind::dataComponentCollection}, out,
                           "data component out pointer", target);
    if (status != IVICONFIG_SUCCESS)
        return status;
    Configuration &config = *target.config;
    pugi::xml_node owner = target.entry.node;
    int level = levelOfItems(owner);
    if (first == nullptr) {
        status = checkNewComponent(operation, wanted, "name");
        if (status == IVICONFIG_SUCCESS)
            status = checkRoom(operation, config, owner, wanted.name, level);
        if (status != IVICONFIG_SUCCESS)
            return status;
        return addComponent(operation, config, owner, wanted.name, schema::typeTextOf(wanted.type),
                            nullptr, out);
    }
    // wanted.type is not checked on this path, since the structure's type always comes from
    // schema::structureType.
    status = checkName(operation, wanted.name, "name");
    if (status == IVICONFIG_SUCCESS)
        status = checkNewComponent(operation, *first, "first component's name");
    if (status == IVICONFIG_SUCCESS)
        status = checkRoom(operation, config, owner, wanted.name, level + 1);
    if (status != IVICONFIG_SUCCESS)
        return status;
    std::string structureType(schema::structureType);
    return addComponent(operation, config, owner, wanted.name, structureType.c_str(), first, out);
}

// Both handles must resolve, and the component must belong to the same configuration and be a
// direct child of the collection's node. Everything kept for the subtree is forgotten, then the
// node is removed and the removal is noted on the owner's component list.
IviStatus destroyComponent(const char *operation, IviHandle collectionHandle,
                           IviHandle componentHandle)
{
    Resolved collection;
    Resolved component;
    IviStatus status =
        resolve(operation, collectionHandle, {HandleKind::dataComponentCollection}, collection);
    if (status == IVICONFIG_SUCCESS)
        status = resolve(operation, componentHandle, {HandleKind::dataComponent}, component);
    if (status != IVICONFIG_SUCCESS)
        return status;
    pugi::xml_node owner = collection.entry.node;
    pugi::xml_node node = component.entry.node;
    if (component.config != collection.config || node.parent() != owner)
        return fail(
            operation, IVICONFIG_ERROR_NOT_IN_COLLECTION,
            {"the data component ", quoted(nameOf(node)), " is not in the collection given"});
    forgetSubtree(*collection.config, node);
    owner.remove_child(node);
    noteRemoved(*collection.config, {owner.internal_object(), ListKind::dataComponents});
    return IVICONFIG_SUCCESS;
}

// Reads a number or a flag: an absent value reads as zero; a load has checked the stored text.
template <typename Stored, typename Out>
IviStatus readStoredValue(const char *op, IviHandle dataComponent, IviInt32 propertyId,
                          ValueKind kind, Out *value, bool (*parse)(std::string_view, Stored &))
{
    // The property and its kind are checked before the out pointer, so a wrong property is
    // reported even when the pointer is null.
    ComponentProperty found;
    IviStatus status = resolveComponentProperty(op, dataComponent, propertyId, kind, found);
    if (status == IVICONFIG_SUCCESS)
        status = requirePointer(op, value, "value out pointer");
    if (status != IVICONFIG_SUCCESS)
        return status;
    Stored stored{};
    parse(storedText(found), stored);
    *value = static_cast<Out>(stored);
    return IVICONFIG_SUCCESS;
}

// The setters of the numeric kinds: the value's text replaces the stored one.
IviStatus storeValue(const char *op, IviHandle dataComponent, IviInt32 propertyId, ValueKind kind,
                     const std::string &text)
{
    ComponentProperty found;
    IviStatus status = resolveComponentProperty(op, dataComponent, propertyId, kind, found);
    if (status != IVICONFIG_SUCCESS)
        return status;
    return store(op, found, text.c_str());
}

} // namespace

} // namespace config_server

using namespace config_server;

extern "C" {

// Uses the text accessor kind, so numeric properties, and Values of numeric types, fail with a
// type mismatch instead of returning text.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetDataComponentPropertyViString(
    IviHandle dataComponent, IviInt32 propertyId, IviInt32 bufferSize, char *value)
{
    constexpr const char *op = "IviConfig_GetDataComponentPropertyViString";
    return guardedCall(op, [&] {
        ComponentProperty found;
        IviStatus status =
            resolveComponentProperty(op, dataComponent, propertyId, ValueKind::text, found);
        if (status != IVICONFIG_SUCCESS)
            return status;
        return readStoredText(op, found, bufferSize, value);
    });
}

IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetDataComponentPropertyViInt32(
    IviHandle dataComponent, IviInt32 propertyId, IviInt32 *value)
{
    constexpr const char *op = "IviConfig_GetDataComponentPropertyViInt32";
    return guardedCall(op, [&] {
        return readStoredValue(op, dataComponent, propertyId, ValueKind::int32, value, parseInt32);
    });
}

IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetDataComponentPropertyViBoolean(
    IviHandle dataComponent, IviInt32 propertyId, IviBoolean *value)
{
    constexpr const char *op = "IviConfig_GetDataComponentPropertyViBoolean";
    return guardedCall(op, [&] {
        return readStoredValue(op, dataComponent, propertyId, ValueKind::boolean, value,
                               parseBoolean);
    });
}

IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetDataComponentPropertyViReal64(
    IviHandle dataComponent, IviInt32 propertyId, IviReal64 *value)
{
    constexpr const char *op = "IviConfig_GetDataComponentPropertyViReal64";
    return guardedCall(op, [&] {
        return readStoredValue(op, dataComponent, propertyId, ValueKind::real64, value,
                               parseReal64);
    });
}

IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_SetDataComponentPropertyViString(
    IviHandle dataComponent, IviInt32 propertyId, const char *value)
{
    constexpr const char *op = "IviConfig_SetDataComponentPropertyViString";
    return guardedCall(op, [&] {
        // The value is converted from the caller's text to UTF-8 before setText sees it.
        return withCallerText(op, value, "value", [&](const char *utf8Value) {
            return setText(op, dataComponent, propertyId, utf8Value);
        });
    });
}

IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_SetDataComponentPropertyViInt32(
    IviHandle dataComponent, IviInt32 propertyId, IviInt32 value)
{
    constexpr const char *op = "IviConfig_SetDataComponentPropertyViInt32";
    return guardedCall(op, [&] {
        return storeValue(op, dataComponent, propertyId, ValueKind::int32, formatInt32(value));
    });
}

IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_SetDataComponentPropertyViBoolean(
    IviHandle dataComponent, IviInt32 propertyId, IviBoolean value)
{
    constexpr const char *op = "IviConfig_SetDataComponentPropertyViBoolean";
    return guardedCall(op, [&] {
        // Any nonzero IviBoolean is stored as true.
        return storeValue(op, dataComponent, propertyId, ValueKind::boolean,
                          formatBoolean(value != 0));
    });
}

// The test-only build without this entry point stands for a station's library that lacks it.
#ifndef IVICONFIG_WITHOUT_REAL64_SETTER
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_SetDataComponentPropertyViReal64(
    IviHandle dataComponent, IviInt32 propertyId, IviReal64 value)
{
    constexpr const char *op = "IviConfig_SetDataComponentPropertyViReal64";
    return guardedCall(op, [&] {
        return storeValue(op, dataComponent, propertyId, ValueKind::real64, formatReal64(value));
    });
}
#endif

// The name is converted to UTF-8 first. The type number and name are then checked by
// createComponent.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_CreateDataComponent(IviHandle collection,
                                                                     IviInt32 type,
                                                                     const char *name,
                                                                     IviHandle *dataComponent)
{
    constexpr const char *op = "IviConfig_CreateDataComponent";
    return guardedCall(op, [&] {
        return withCallerText(op, name, "name", [&](const char *utf8Name) {
            return createComponent(op, collection, {type, utf8Name}, nullptr, dataComponent);
        });
    });
}

// Both names are converted before the collection is resolved. The structure itself passes type 0,
// because its type comes from the schema.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_CreateStructure(IviHandle collection,
                                                                 const char *name,
                                                                 IviInt32 firstComponentType,
                                                                 const char *firstComponentName,
                                                                 IviHandle *structure)
{
    constexpr const char *op = "IviConfig_CreateStructure";
    return guardedCall(op, [&] {
        CallerText utf8Name;
        CallerText utf8FirstName;
        IviStatus status = takeCallerText(op, name, "name", utf8Name);
        if (status == IVICONFIG_SUCCESS)
            status =
                takeCallerText(op, firstComponentName, "first component's name", utf8FirstName);
        if (status != IVICONFIG_SUCCESS)
            return status;
        NewComponent first{firstComponentType, utf8FirstName.utf8};
        return createComponent(op, collection, {0, utf8Name.utf8}, &first, structure);
    });
}

// The component must be a direct child of this collection's node, in the same configuration.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_DestroyDataComponent(IviHandle collection,
                                                                      IviHandle dataComponent)
{
    constexpr const char *op = "IviConfig_DestroyDataComponent";
    return guardedCall(op, [&] { return destroyComponent(op, collection, dataComponent); });
}

} // extern "C"
