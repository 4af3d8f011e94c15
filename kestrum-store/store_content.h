// What a configuration store holds, as kestrum-store reads it through the library: plain values
// that the subcommands show, compare and write out.
#ifndef KESTRUM_STORE_CONTENT_H
#define KESTRUM_STORE_CONTENT_H

#include <cstdint>
#include <string>
#include <vector>

struct PublishedApi {
    std::string name;
    std::string type;
    int32_t major = 0;
    int32_t minor = 0;
};

// A value as the library gives it: a text, a 32-bit integer, a boolean or a real; `none` for a
// data component whose type has no value the library reads (a Structure, an unknown type text).
enum class ValueKind { none, text, integer, logical, real };

struct Value {
    ValueKind kind = ValueKind::none;
    std::string text;
    int32_t integer = 0;
    bool logical = false;
    double real = 0.0;
};

Value textValue(const std::string &text);
Value integerValue(int32_t integer);
Value booleanValue(bool logical);

inline constexpr const char *structureType = "Structure";

struct DataComponent {
    std::string name;
    std::string type;
    Value value;
    std::string description;
    int32_t helpContextId = 0;
    std::string helpFilePath;
    bool readOnly = false;
    std::string softwareModuleKey;
    std::string usedInSession;
    std::vector<DataComponent> children; // only a component of type exactly "Structure" has any
};

// The software module's text properties besides its name, in the order they are shown.
enum ModuleProperty {
    moduleDescription,
    modulePrefix,
    moduleProgId,
    moduleSupportedInstrumentModels,
    modulePath32,
    modulePath64,
    moduleAssemblyQualifiedClassName,
    modulePropertyCount
};

struct ModulePropertyInfo {
    int32_t id;        // the library's property id
    const char *key;   // the name in JSON (the store file's attribute)
    const char *label; // the name in the text output
};

extern const ModulePropertyInfo modulePropertyInfo[modulePropertyCount];

struct SoftwareModule {
    std::string name;
    std::string properties[modulePropertyCount];
    std::vector<PublishedApi> references;
    std::vector<DataComponent> components;
};

struct StoreContent {
    std::vector<PublishedApi> publishedApis;
    std::vector<SoftwareModule> modules;
};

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

bool isStructure(const DataComponent &component);

// The number of data components in the tree, structures and what they hold included.
long long countComponents(const std::vector<DataComponent> &components);

bool sameValue(const Value &a, const Value &b);
bool samePublishedApi(const PublishedApi &a, const PublishedApi &b);
// The order of Published API identities (name, type, major, minor).
bool publishedApiBefore(const PublishedApi &a, const PublishedApi &b);

#endif
