/*
 * Three tables tie each property id of a published API, a software module and a data component to
 * its attribute name, label and value kind, and a linear scan finds an id's entry. Type numbers
 * map to type text, and type text maps to the kind of value a component holds. setAttribute
 * changes an existing attribute where it stands. It places a new attribute by the element's
 * attribute order from store_format, so that stores gain attributes in a stable order.
 */
#include "store_schema.h"

#include <cstring>
#include <iterator>

namespace config_server::schema
{

namespace
{

constexpr Property apiProperties[] = {
    {IVICONFIG_VAL_PUBLISHED_API_NAME, nameAttribute, "name", ValueKind::text},
    {IVICONFIG_VAL_PUBLISHED_API_TYPE, typeAttribute, "type", ValueKind::text},
    {IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION, majorVersionAttribute, "major version",
     ValueKind::int32},
    {IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION, minorVersionAttribute, "minor version",
     ValueKind::int32},
};

constexpr Property moduleProperties[] = {
    {IVICONFIG_VAL_CONFIG_COMPONENT_NAME, nameAttribute, "name", ValueKind::text},
    {IVICONFIG_VAL_CONFIG_COMPONENT_DESCRIPTION, "description", "description", ValueKind::text},
    {IVICONFIG_VAL_SW_MODULE_PREFIX, "prefix", "prefix", ValueKind::text},
    {IVICONFIG_VAL_SW_MODULE_PROGID, "progId", "ProgID", ValueKind::text},
    {IVICONFIG_VAL_SW_MODULE_SUPPORTED_INSTR_MODELS, "supportedInstrumentModels",
     "supported instrument models", ValueKind::text},
    {IVICONFIG_VAL_SW_MODULE_PATH_32, "modulePath32", "module path 32", ValueKind::text},
    {IVICONFIG_VAL_SW_MODULE_PATH_64, "modulePath64", "module path 64", ValueKind::text},
    {IVICONFIG_VAL_SW_MODULE_ASMBLY_QLFD_CLASS_NAME, "assemblyQualifiedClassName",
     "assembly qualified class name", ValueKind::text},
};

constexpr Property componentProperties[] = {
    {IVICONFIG_VAL_DATA_COMPONENT_NAME, nameAttribute, "name", ValueKind::text},
    {IVICONFIG_VAL_DATA_COMPONENT_DESCRIPTION, "description", "description", ValueKind::text},
    {IVICONFIG_VAL_DATA_COMPONENT_HELP_CONTEXT_ID, helpContextIdAttribute, "help context id",
     ValueKind::int32},
    {IVICONFIG_VAL_DATA_COMPONENT_HELP_FILE_PATH, "helpFilePath", "help file path",
     ValueKind::text},
    {IVICONFIG_VAL_DATA_COMPONENT_READ_ONLY, readOnlyAttribute, "read-only flag",
     ValueKind::boolean},
    {IVICONFIG_VAL_DATA_COMPONENT_SW_MODULE_KEY, "softwareModuleKey", "software module key",
     ValueKind::text},
    {IVICONFIG_VAL_DATA_COMPONENT_TYPE, typeAttribute, "type", ValueKind::text},
    {IVICONFIG_VAL_DATA_COMPONENT_USED_IN_SESSION, "usedInSession", "used-in-session text",
     ValueKind::text},
    {IVICONFIG_VAL_DATA_COMPONENT_VALUE, valueAttribute, "value", ValueKind::text},
};

// The order in which attributes are written, for each element that has properties.
using store_format::apiAttributes;
using store_format::componentAttributes;
using store_format::moduleAttributes;

// Returns the first entry whose id matches, so a table's later duplicate of an id would never be
// found; an id not in the table gives nullptr.
template <std::size_t count>
const Property *findProperty(const Property (&table)[count], IviInt32 id)
{
    for (const Property &property : table)
        if (property.id == id)
            return &property;
    return nullptr;
}

// Points into one of the static attribute-name lists; the default (nullptr, 0) is the empty order,
// for which every name ranks 0 and rankOf never reads names.
struct AttributeOrder {
    const char *const *names = nullptr;
    std::size_t count = 0;
};

// Elements other than these three get the empty order, so addInOrder appends any attribute added
// to them.
AttributeOrder orderFor(pugi::xml_node element)
{
    std::string_view name = element.name();
    if (name == apiElement)
        return {apiAttributes, std::size(apiAttributes)};
    if (name == moduleElement)
        return {moduleAttributes, std::size(moduleAttributes)};
    if (name == componentElement)
        return {componentAttributes, std::size(componentAttributes)};
    return {};
}

// The attribute's place in the order, or count when it has none.
std::size_t rankOf(const AttributeOrder &order, const char *name)
{
    for (std::size_t rank = 0; rank < order.count; ++rank)
        if (std::strcmp(order.names[rank], name) == 0)
            return rank;
    return order.count;
}

// With the order A, B, C and an element holding A and C, adding B gives rank 1: the scan leaves A
// in before, so B goes after A, giving A, B, C. With only C present, nothing ranks below 1, and B
// is prepended.
pugi::xml_attribute addInOrder(pugi::xml_node element, const char *name)
{
    AttributeOrder order = orderFor(element);
    std::size_t rank = rankOf(order, name);
    pugi::xml_attribute before;
    // The scan keeps the last attribute in document order with a lower rank, not the one with the
    // highest rank. A name outside the order (rank count) therefore lands after the last known
    // attribute, or at the end when there is none.
    for (pugi::xml_attribute attribute : element.attributes())
        if (rankOf(order, attribute.name()) < rank)
            before = attribute;
    if (before)
        return element.insert_attribute_after(name, before);
    if (rank < order.count)
        return element.prepend_attribute(name);
    return element.append_attribute(name);
}

} // namespace

const Property *apiProperty(IviInt32 id)
{
    return findProperty(apiProperties, id);
}

const Property *moduleProperty(IviInt32 id)
{
    return findProperty(moduleProperties, id);
}

const Property *componentProperty(IviInt32 id)
{
    return findProperty(componentProperties, id);
}

const char *typeTextOf(IviInt32 typeNumber)
{
    switch (typeNumber) {
    case IVICONFIG_VAL_TYPE_BOOLEAN:
        return "Boolean";
    case IVICONFIG_VAL_TYPE_INTEGER:
        return "Integer";
    case IVICONFIG_VAL_TYPE_REAL:
        return "Real";
    case IVICONFIG_VAL_TYPE_STRING:
        return "String";
    default:
        return nullptr;
    }
}

bool valueKindOfType(std::string_view typeText, ValueKind &kind)
{
    // Only exact, case-sensitive matches count. Real is the one kind that no property table lists,
    // so it is reached only through a component's type.
    if (typeText == "Boolean")
        kind = ValueKind::boolean;
    else if (typeText == "Integer")
        kind = ValueKind::int32;
    else if (typeText == "Real")
        kind = ValueKind::real64;
    else if (typeText == "String")
        kind = ValueKind::text;
    else
        return false;
    return true;
}

const char *valueKindName(ValueKind kind)
{
    switch (kind) {
    case ValueKind::text:
        return "ViString";
    case ValueKind::int32:
        return "ViInt32";
    case ValueKind::boolean:
        return "ViBoolean";
    case ValueKind::real64:
        return "ViReal64";
    }
    // Reached only by a value outside the four enumerators, such as one produced by a cast.
    return "unknown";
}

bool setAttribute(pugi::xml_node element, const char *name, const char *value)
{
    pugi::xml_attribute attribute = element.attribute(name);
    if (attribute)
        return attribute.set_value(value);
    // Only a new attribute goes through addInOrder; an existing one keeps its place and only its
    // value changes.
    attribute = addInOrder(element, name);
    if (!attribute)
        return false;
    if (attribute.set_value(value))
        return true;
    // A set_value failure on a freshly added attribute removes it again, so a failed call leaves
    // no empty attribute behind.
    element.remove_attribute(attribute);
    return false;
}

} // namespace config_server::schema
