/*
 * Gives kestrum-store one view of a data component: componentProperty turns each property other
 * than name and type into a Value, indexed by ComponentProperty. componentPropertyInfo supplies
 * that property's JSON key and text label at the same index. sameValue and the Published API
 * comparisons decide equality and order for the diff code.
 */
#include "store_content.h"

#include "value_text.h"

#include <tuple>

// Rows are matched to ComponentProperty by position, so a new property needs its row at the same
// place as its enum value.
const ComponentPropertyInfo componentPropertyInfo[componentPropertyCount] = {
    {"value", "value"},
    {"description", "description"},
    {"helpContextId", "help context id"},
    {"helpFilePath", "help file path"},
    {"readOnly", "read-only"},
    {"softwareModuleKey", "software module key"},
    {"usedInSession", "used in session"},
};

Value textValue(const std::string &text)
{
    Value value;
    value.kind = ValueKind::text;
    value.text = text;
    return value;
}

Value integerValue(int32_t integer)
{
    Value value;
    value.kind = ValueKind::integer;
    value.integer = integer;
    return value;
}

Value booleanValue(bool logical)
{
    Value value;
    value.kind = ValueKind::logical;
    value.logical = logical;
    return value;
}

Value componentProperty(const DataComponent &component, ComponentProperty property)
{
    switch (property) {
    case componentValue:
        return component.value;
    case componentDescription:
        return textValue(component.description);
    case componentHelpContextId:
        return integerValue(component.helpContextId);
    case componentHelpFilePath:
        return textValue(component.helpFilePath);
    case componentReadOnly:
        return booleanValue(component.readOnly);
    case componentSoftwareModuleKey:
        return textValue(component.softwareModuleKey);
    case componentUsedInSession:
        // usedInSession is held as text, so it compares as text rather than as a flag.
        return textValue(component.usedInSession);
    case componentPropertyCount:
        // The count is not a property; it gives a default Value.
        break;
    }
    return Value{};
}

bool sameValue(const Value &a, const Value &b)
{
    // Different kinds never match, so integer 1 and text "1" differ.
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case ValueKind::none:
        return true;
    case ValueKind::text:
        return a.text == b.text;
    case ValueKind::integer:
        return a.integer == b.integer;
    case ValueKind::logical:
        return a.logical == b.logical;
    case ValueKind::real:
        // As the store writes reals: -0 differs from 0, and every NaN is "nan".
        return realText(a.real) == realText(b.real);
    }
    return false;
}

bool samePublishedApi(const PublishedApi &a, const PublishedApi &b)
{
    return a.name == b.name && a.type == b.type && a.major == b.major && a.minor == b.minor;
}

bool publishedApiBefore(const PublishedApi &a, const PublishedApi &b)
{
    // Compares lexicographically: name first, then type, then the versions as numbers, so major 2
    // comes before major 10. Two entries are samePublishedApi exactly when neither comes before
    // the other, which the merge in missingFrom relies on.
    return std::tie(a.name, a.type, a.major, a.minor) < std::tie(b.name, b.type, b.major, b.minor);
}
