// The names of the store file's elements and attributes, and the properties they carry
// (docs/store-format.md describes the format).
#ifndef KESTRUM_CONFIG_SERVER_STORE_SCHEMA_H
#define KESTRUM_CONFIG_SERVER_STORE_SCHEMA_H

#include "kestrum/config_server.h"
#include "store_format/store_format.h"

#include <pugixml.hpp>
#include <string_view>

namespace config_server::schema
{

using store_format::apiElement;
using store_format::apisElement;
using store_format::componentElement;
using store_format::formatVersion;
using store_format::formatVersionAttribute;
using store_format::helpContextIdAttribute;
using store_format::idAttribute;
using store_format::majorVersionAttribute;
using store_format::minorVersionAttribute;
using store_format::moduleElement;
using store_format::modulesElement;
using store_format::nameAttribute;
using store_format::readOnlyAttribute;
using store_format::refAttribute;
using store_format::referenceElement;
using store_format::storeElement;
using store_format::structureType;
using store_format::typeAttribute;
using store_format::valueAttribute;

// A module's own data components are level 1; the components of a structure at level n are at
// level n + 1. Deeper stores are refused at load, and never made.
inline constexpr int maxComponentLevel = 256;

enum class ValueKind { text, int32, boolean, real64 };

struct Property {
    IviInt32 id;
    const char *attribute;
    const char *label;
    ValueKind kind;
};

// The property of that id, or nullptr. A data component's value (id 9) is listed with kind
// text; its real kind follows the component's type (valueKindOfType).
const Property *apiProperty(IviInt32 id);
const Property *moduleProperty(IviInt32 id);
const Property *componentProperty(IviInt32 id);

// "Boolean", "Integer", "Real" or "String" for the type numbers 1 to 4, else nullptr.
const char *typeTextOf(IviInt32 typeNumber);

// The kind of value a component of that type text holds; false for Structure and any text
// other than the four standard ones.
bool valueKindOfType(std::string_view typeText, ValueKind &kind);

const char *valueKindName(ValueKind kind);

// Sets an attribute, adding it at its place in the element's usual attribute order when it is
// new. Returns false when pugixml runs out of memory.
bool setAttribute(pugi::xml_node element, const char *name, const char *value);

} // namespace config_server::schema

#endif
