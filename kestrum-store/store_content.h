// What kestrum-store makes of a store's content (store/store_content.h): the data component's
// properties as values, and the comparisons of values and Published APIs.
#ifndef KESTRUM_STORE_CONTENT_H
#define KESTRUM_STORE_CONTENT_H

#include "store/store_content.h"

#include <string>

Value textValue(const std::string &text);
Value integerValue(int32_t integer);
Value booleanValue(bool logical);

// The data component's properties other than its name and type, each as a Value, in the order
// they are shown and compared.
enum ComponentProperty {
    componentValue,
    componentDescription,
    componentHelpContextId,
    componentHelpFilePath,
    componentReadOnly,
    componentSoftwareModuleKey,
    componentUsedInSession,
    componentPropertyCount
};

struct ComponentPropertyInfo {
    const char *key;   // the name in JSON (the store file's attribute)
    const char *label; // the name in the text output
};

extern const ComponentPropertyInfo componentPropertyInfo[componentPropertyCount];

Value componentProperty(const DataComponent &component, ComponentProperty property);

bool sameValue(const Value &a, const Value &b);
bool samePublishedApi(const PublishedApi &a, const PublishedApi &b);
// The order of Published API identities (name, type, major, minor).
bool publishedApiBefore(const PublishedApi &a, const PublishedApi &b);

#endif
