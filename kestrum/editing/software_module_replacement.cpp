/*
 * Replaces a master-store software module with a copy of a source module, and copies the source
 * module's data component tree. replaceSoftwareModule reads the source's name, destroys a target
 * module of that name if one exists, creates a fresh one and fills its texts from
 * moduleProperties. copyModuleDataComponents then copies the level-1 component collection once the
 * caller holds the new module's handle. Each function keeps its own Reporting and returns its
 * result; a failed call is reported and the next still runs.
 */
#include "driver/message_log.h"
#include "editing/data_component_copy.h"
#include "editing/import_steps.h"

namespace
{

// One string property copied from the source module to the new module.
struct ModuleProperty {
    // Passed as the property id to both the getter and the setter.
    IviInt32 id;
    // readText and writeText are the calls as the log shows them.
    const char *readText;
    const char *writeText;
    // printf format with one %s, filled with the copied text.
    const char *logLine;
};

// Seven text properties, copied and logged in this order; the name is not among them, as it is
// given when the module is created.
const ModuleProperty moduleProperties[] = {
    {IVICONFIG_VAL_CONFIG_COMPONENT_DESCRIPTION,
     "IviConfig_GetSoftwareModulePropertyViString(hSm, IVICONFIG_VAL_CONFIG_COMPONENT_DESCRIPTION, "
     "sizeof(value)-1, value)",
     "IviConfig_SetSoftwareModulePropertyViString(hTargetSm, "
     "IVICONFIG_VAL_CONFIG_COMPONENT_DESCRIPTION, value)",
     "- Description: %s\n"},
    {IVICONFIG_VAL_SW_MODULE_PATH_32,
     "IviConfig_GetSoftwareModulePropertyViString(hSm, IVICONFIG_VAL_SW_MODULE_PATH_32, "
     "sizeof(value)-1, value)",
     "IviConfig_SetSoftwareModulePropertyViString(hTargetSm, IVICONFIG_VAL_SW_MODULE_PATH_32, "
     "value)",
     "- Module Path 32: %s\n"},
    {IVICONFIG_VAL_SW_MODULE_PATH_64,
     "IviConfig_GetSoftwareModulePropertyViString(hSm, IVICONFIG_VAL_SW_MODULE_PATH_64, "
     "sizeof(value)-1, value)",
     "IviConfig_SetSoftwareModulePropertyViString(hTargetSm, IVICONFIG_VAL_SW_MODULE_PATH_64, "
     "value)",
     "- Module Path 64: %s\n"},
    {IVICONFIG_VAL_SW_MODULE_PREFIX,
     "IviConfig_GetSoftwareModulePropertyViString(hSm, IVICONFIG_VAL_SW_MODULE_PREFIX, "
     "sizeof(value)-1, value)",
     "IviConfig_SetSoftwareModulePropertyViString(hTargetSm, IVICONFIG_VAL_SW_MODULE_PREFIX, "
     "value)",
     "- Prefix: %s\n"},
    {IVICONFIG_VAL_SW_MODULE_PROGID,
     "IviConfig_GetSoftwareModulePropertyViString(hSm, IVICONFIG_VAL_SW_MODULE_PROGID, "
     "sizeof(value)-1, value)",
     "IviConfig_SetSoftwareModulePropertyViString(hTargetSm, IVICONFIG_VAL_SW_MODULE_PROGID, "
     "value)",
     "- ProgId: %s\n"},
    {IVICONFIG_VAL_SW_MODULE_SUPPORTED_INSTR_MODELS,
     "IviConfig_GetSoftwareModulePropertyViString(hSm, "
     "IVICONFIG_VAL_SW_MODULE_SUPPORTED_INSTR_MODELS, sizeof(value)-1, value)",
     "IviConfig_SetSoftwareModulePropertyViString(hTargetSm, "
     "IVICONFIG_VAL_SW_MODULE_SUPPORTED_INSTR_MODELS, value)",
     "- Supported Instr Models: %s\n"},
    {IVICONFIG_VAL_SW_MODULE_ASMBLY_QLFD_CLASS_NAME,
     "IviConfig_GetSoftwareModulePropertyViString(hSm, "
     "IVICONFIG_VAL_SW_MODULE_ASMBLY_QLFD_CLASS_NAME, sizeof(value)-1, value)",
     "IviConfig_SetSoftwareModulePropertyViString(hTargetSm, "
     "IVICONFIG_VAL_SW_MODULE_ASMBLY_QLFD_CLASS_NAME, value)",
     "- Qualified Class Name: %s\n"},
};

// Passes one byte less than the buffer as its size. On any failure, including a text too long for
// the buffer, value is cleared, so an empty text is written and logged rather than a partial one
// or the previous property's.
void readModuleText(Reporting &routine, SourceHandle hSm, IviInt32 id, const char *callText,
                    char (&value)[textBufferSize])
{
    if (reportedCall(routine, flagged, callText,
                     IviConfig_GetSoftwareModulePropertyViString(hSm.handle, id, sizeof(value) - 1,
                                                                 value)) != IVICONFIG_SUCCESS)
        value[0] = '\0';
}

// Destroying kills the module's handle without releasing it, so it is still disposed, then reset
// to 0 so no dead handle is left if the creation after it fails.
void destroyExistingModule(Reporting &routine, IviHandle hTargetSmCol, IviHandle &hTargetSm,
                           const char *value)
{
    logMessage("  The module %s is already defined, removing...\n", value);
    reportedCall(routine, flaggedAndTraced,
                 "IviConfig_DestroySoftwareModule(hTargetSmCol, hTargetSm)",
                 IviConfig_DestroySoftwareModule(hTargetSmCol, hTargetSm));
    IviConfig_DisposeHandle(hTargetSm);
    hTargetSm = 0;
}

void copyModuleProperties(Reporting &routine, SourceHandle hSm, TargetHandle hTargetSm)
{
    char value[textBufferSize];
    // One buffer serves every property; each read either overwrites or clears it.
    for (const ModuleProperty &property : moduleProperties) {
        readModuleText(routine, hSm, property.id, property.readText, value);
        reportedCall(
            routine, flagged, property.writeText,
            IviConfig_SetSoftwareModulePropertyViString(hTargetSm.handle, property.id, value));
        // Logged even when the set failed, showing the text that was read.
        logMessage(property.logLine, value);
    }
}

} // namespace

int32_t replaceSoftwareModule(SourceHandle hSm, TargetHandle hTargetSmCol, IviHandle &hTargetSm)
{
    Reporting routine;
    char value[textBufferSize];
    logMessage("\n\n\nSoftware Module:\n");
    readModuleText(routine, hSm, IVICONFIG_VAL_CONFIG_COMPONENT_NAME,
                   "IviConfig_GetSoftwareModulePropertyViString(hSm, "
                   "IVICONFIG_VAL_CONFIG_COMPONENT_NAME, sizeof(value)-1, value)",
                   value);
    logMessage("- Name: %s\n", value);
    // Reset first because a failed look-up or creation writes no out handle; the caller then sees
    // 0 instead of a stale value.
    hTargetSm = 0;
    // A not-found status is expected here and not reported; only a found module is destroyed.
    if (IviConfig_GetSoftwareModuleItemByName(hTargetSmCol.handle, value, &hTargetSm) ==
        IVICONFIG_SUCCESS)
        destroyExistingModule(routine, hTargetSmCol.handle, hTargetSm, value);
    logMessage("  Creating %s...\n", value);
    // The new module goes to the end of the collection, so a replaced module does not keep its old
    // position, and it starts with empty texts until the copy below.
    reportedCall(routine, flaggedAndTraced,
                 "IviConfig_CreateSoftwareModule(hTargetSmCol, value, &hTargetSm)",
                 IviConfig_CreateSoftwareModule(hTargetSmCol.handle, value, &hTargetSm));
    copyModuleProperties(routine, hSm, TargetHandle{hTargetSm});
    return routine.failed;
}

int32_t copyModuleDataComponents(SourceHandle hSm, TargetHandle hTargetSm)
{
    Reporting routine;
    IviHandle mainDataCollection = 0;
    IviHandle mainTargetDataCollection = 0;
    logMessage("\n\n\nData components:\n");
    reportedCall(
        routine, flagged,
        "IviConfig_GetConfigComponentDataComponentCollection(hSm, &mainDataCollection)",
        IviConfig_GetConfigComponentDataComponentCollection(hSm.handle, &mainDataCollection));
    reportedCall(routine, flagged,
                 "IviConfig_GetConfigComponentDataComponentCollection(hTargetSm, "
                 "&mainTargetDataCollection)",
                 IviConfig_GetConfigComponentDataComponentCollection(hTargetSm.handle,
                                                                     &mainTargetDataCollection));
    // copyDataComponentCollection takes the target first and the source second, the reverse of the
    // other steps.
    noteRoutineResult(routine, copyDataComponentCollection(TargetHandle{mainTargetDataCollection},
                                                           SourceHandle{mainDataCollection}));
    // Disposed whatever the results; a handle left 0 by a failed get answers 0.
    IviConfig_DisposeHandle(mainDataCollection);
    IviConfig_DisposeHandle(mainTargetDataCollection);
    return routine.failed;
}
