// The names of the store file's elements and attributes (docs/store-format.md). The library reads
// and writes the file with them; kestrum-store reads them to find what a file holds that the
// library keeps but shows through no property.
#ifndef KESTRUM_STORE_FORMAT_H
#define KESTRUM_STORE_FORMAT_H

#include <cstddef>
#include <string_view>

namespace store_format
{

inline constexpr const char *storeElement = "ConfigurationStore";
inline constexpr const char *formatVersionAttribute = "formatVersion";
inline constexpr const char *formatVersion = "1";
inline constexpr const char *apisElement = "PublishedAPIs";
inline constexpr const char *apiElement = "PublishedAPI";
inline constexpr const char *modulesElement = "SoftwareModules";
inline constexpr const char *moduleElement = "SoftwareModule";
inline constexpr const char *referenceElement = "PublishedAPIRef";
inline constexpr const char *componentElement = "DataComponent";

inline constexpr const char *idAttribute = "id";
inline constexpr const char *nameAttribute = "name";
inline constexpr const char *typeAttribute = "type";
inline constexpr const char *majorVersionAttribute = "majorVersion";
inline constexpr const char *minorVersionAttribute = "minorVersion";
inline constexpr const char *refAttribute = "ref";
inline constexpr const char *valueAttribute = "value";
inline constexpr const char *helpContextIdAttribute = "helpContextId";
inline constexpr const char *readOnlyAttribute = "readOnly";

inline constexpr std::string_view structureType = "Structure";

// The attributes each element may carry, in the order the library writes them.
inline constexpr const char *apiAttributes[] = {idAttribute, nameAttribute, typeAttribute,
                                                majorVersionAttribute, minorVersionAttribute};
inline constexpr const char *moduleAttributes[] = {nameAttribute,
                                                   "description",
                                                   "prefix",
                                                   "progId",
                                                   "supportedInstrumentModels",
                                                   "modulePath32",
                                                   "modulePath64",
                                                   "assemblyQualifiedClassName"};
inline constexpr const char *componentAttributes[] = {
    nameAttribute, typeAttribute,  valueAttribute,      readOnlyAttribute, helpContextIdAttribute,
    "description", "helpFilePath", "softwareModuleKey", "usedInSession"};
inline constexpr const char *referenceAttributes[] = {refAttribute};
inline constexpr const char *storeAttributes[] = {formatVersionAttribute};

// The types whose component has a value the library reads and writes; any other type text keeps
// its `value` attribute as it stands.
inline constexpr std::string_view valueTypes[] = {"Boolean", "Integer", "Real", "String"};

template <std::size_t count> bool isListed(const char *const (&names)[count], std::string_view name)
{
    for (const char *listed : names)
        if (name == listed)
            return true;
    return false;
}

inline bool hasValueType(std::string_view type)
{
    for (std::string_view listed : valueTypes)
        if (type == listed)
            return true;
    return false;
}

} // namespace store_format

#endif
