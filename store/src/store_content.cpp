/*
 * Holds the table of software module text properties, each with its library id and two names, and
 * two helpers that look at data components.
 */
#include "store/store_content.h"

#include "kestrum/config_server.h"

// Description has to stay at index 0, because an outline read takes only the first entry, which
// store_reading checks with a static_assert.
const ModulePropertyInfo modulePropertyInfo[modulePropertyCount] = {
    {IVICONFIG_VAL_CONFIG_COMPONENT_DESCRIPTION, "description", "Description"},
    {IVICONFIG_VAL_SW_MODULE_PREFIX, "prefix", "Prefix"},
    {IVICONFIG_VAL_SW_MODULE_PROGID, "progId", "ProgID"},
    {IVICONFIG_VAL_SW_MODULE_SUPPORTED_INSTR_MODELS, "supportedInstrumentModels",
     "Supported instrument models"},
    {IVICONFIG_VAL_SW_MODULE_PATH_32, "modulePath32", "Module path 32"},
    {IVICONFIG_VAL_SW_MODULE_PATH_64, "modulePath64", "Module path 64"},
    {IVICONFIG_VAL_SW_MODULE_ASMBLY_QLFD_CLASS_NAME, "assemblyQualifiedClassName",
     "Assembly qualified class name"},
};

bool isStructure(const DataComponent &component)
{
    return component.type == structureType;
}

// Counts each component plus everything beneath it, recursively; a structure with two plain
// children counts 3.
long long countComponents(const std::vector<DataComponent> &components)
{
    long long count = 0;
    for (const DataComponent &component : components)
        count += 1 + countComponents(component.children);
    return count;
}
