// What a configuration store holds, as read through the library: plain values that programs
// show, compare and write out, and tests compare.
#ifndef KESTRUM_STORE_LAYER_STORE_CONTENT_H
#define KESTRUM_STORE_LAYER_STORE_CONTENT_H

#include "store_format/store_format.h"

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

inline constexpr const char *structureType = store_format::structureType.data();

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

bool isStructure(const DataComponent &component);

// The number of data components in the tree, structures and what they hold included.
long long countComponents(const std::vector<DataComponent> &components);

#endif
