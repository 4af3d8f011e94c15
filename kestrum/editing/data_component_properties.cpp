/*
 * Copies the six properties of a data component from one configuration-server handle to another,
 * driven by a table. Each entry of propertyCopies pairs a property id with its kind, which picks
 * the Get/Set call family and the DataComponentProperties field that holds the value. Each entry
 * also carries the call texts handed to reportedCall and the log line. copyDataComponentProperties
 * reads, writes and logs each property in table order through one DataComponentProperties.
 * readDataComponentProperties and writeDataComponentProperties split the same walk, so the values
 * can be held between reading a source and writing a new structure.
 */
#include "editing/data_component_properties.h"

#include <utility>

namespace
{

// Selects the Get/Set call family and the DataComponentProperties field for a property; the text
// kind is further split by id in textOf.
enum PropertyKind { textProperty, int32Property, booleanProperty };

// One row of the copy table. Its call texts are only reported, never executed; the calls actually
// made are chosen from id and kind.
struct PropertyCopy {
    IviInt32 id;
    PropertyKind kind;
    const char *readText;
    // writeTexts[targetDataComponentCopy] names the copy targetDataComponent and
    // writeTexts[newStructureCopy] names it newStructure, matching the CopyTarget that
    // writeProperty is given.
    const char *writeTexts[2]; // indexed by CopyTarget
    const char *logLine;
};

// Table order is the order of reads, writes and log lines. The int32 and boolean kinds each occur
// once here, which is why helpContextId and readOnly are chosen by kind alone, not by id.
const PropertyCopy propertyCopies[] = {
    {IVICONFIG_VAL_DATA_COMPONENT_DESCRIPTION,
     textProperty,
     "IviConfig_GetDataComponentPropertyViString(dataComponent, "
     "IVICONFIG_VAL_DATA_COMPONENT_DESCRIPTION, sizeof(description)-1, description)",
     {"IviConfig_SetDataComponentPropertyViString(targetDataComponent, "
      "IVICONFIG_VAL_DATA_COMPONENT_DESCRIPTION, description)",
      "IviConfig_SetDataComponentPropertyViString(newStructure, "
      "IVICONFIG_VAL_DATA_COMPONENT_DESCRIPTION, description)"},
     "- Description: %s\n"},
    {IVICONFIG_VAL_DATA_COMPONENT_USED_IN_SESSION,
     textProperty,
     "IviConfig_GetDataComponentPropertyViString(dataComponent, "
     "IVICONFIG_VAL_DATA_COMPONENT_USED_IN_SESSION, sizeof(usedInSession)-1, usedInSession)",
     {"IviConfig_SetDataComponentPropertyViString(targetDataComponent, "
      "IVICONFIG_VAL_DATA_COMPONENT_USED_IN_SESSION, usedInSession)",
      "IviConfig_SetDataComponentPropertyViString(newStructure, "
      "IVICONFIG_VAL_DATA_COMPONENT_USED_IN_SESSION, usedInSession)"},
     "- Used in session: %s\n"},
    {IVICONFIG_VAL_DATA_COMPONENT_HELP_FILE_PATH,
     textProperty,
     "IviConfig_GetDataComponentPropertyViString(dataComponent, "
     "IVICONFIG_VAL_DATA_COMPONENT_HELP_FILE_PATH, sizeof(helpFilePath)-1, helpFilePath)",
     {"IviConfig_SetDataComponentPropertyViString(targetDataComponent, "
      "IVICONFIG_VAL_DATA_COMPONENT_HELP_FILE_PATH, helpFilePath)",
      "IviConfig_SetDataComponentPropertyViString(newStructure, "
      "IVICONFIG_VAL_DATA_COMPONENT_HELP_FILE_PATH, helpFilePath)"},
     "- Help file path: %s\n"},
    {IVICONFIG_VAL_DATA_COMPONENT_SW_MODULE_KEY,
     textProperty,
     "IviConfig_GetDataComponentPropertyViString(dataComponent, "
     "IVICONFIG_VAL_DATA_COMPONENT_SW_MODULE_KEY, sizeof(swModuleKey)-1, swModuleKey)",
     {"IviConfig_SetDataComponentPropertyViString(targetDataComponent, "
      "IVICONFIG_VAL_DATA_COMPONENT_SW_MODULE_KEY, swModuleKey)",
      "IviConfig_SetDataComponentPropertyViString(newStructure, "
      "IVICONFIG_VAL_DATA_COMPONENT_SW_MODULE_KEY, swModuleKey)"},
     "- Software Module key: %s\n"},
    {IVICONFIG_VAL_DATA_COMPONENT_HELP_CONTEXT_ID,
     int32Property,
     "IviConfig_GetDataComponentPropertyViInt32(dataComponent, "
     "IVICONFIG_VAL_DATA_COMPONENT_HELP_CONTEXT_ID, &helpContextId)",
     {"IviConfig_SetDataComponentPropertyViInt32(targetDataComponent, "
      "IVICONFIG_VAL_DATA_COMPONENT_HELP_CONTEXT_ID, helpContextId)",
      "IviConfig_SetDataComponentPropertyViInt32(newStructure, "
      "IVICONFIG_VAL_DATA_COMPONENT_HELP_CONTEXT_ID, helpContextId)"},
     "- Help context ID: %d\n"},
    {IVICONFIG_VAL_DATA_COMPONENT_READ_ONLY,
     booleanProperty,
     "IviConfig_GetDataComponentPropertyViBoolean(dataComponent, "
     "IVICONFIG_VAL_DATA_COMPONENT_READ_ONLY, &readOnly)",
     {"IviConfig_SetDataComponentPropertyViBoolean(targetDataComponent, "
      "IVICONFIG_VAL_DATA_COMPONENT_READ_ONLY, readOnly)",
      "IviConfig_SetDataComponentPropertyViBoolean(newStructure, "
      "IVICONFIG_VAL_DATA_COMPONENT_READ_ONLY, readOnly)"},
     "- Read-only: %d\n"},
};

// Maps a text property id to its buffer. Every id without its own case falls to swModuleKey, so a
// further text property in the table would also need its own case and field here.
const char *textOf(const DataComponentProperties &properties, IviInt32 id)
{
    switch (id) {
    case IVICONFIG_VAL_DATA_COMPONENT_DESCRIPTION:
        return properties.description;
    case IVICONFIG_VAL_DATA_COMPONENT_USED_IN_SESSION:
        return properties.usedInSession;
    case IVICONFIG_VAL_DATA_COMPONENT_HELP_FILE_PATH:
        return properties.helpFilePath;
    default:
        return properties.swModuleKey;
    }
}

// Reuses the const switch so both overloads always return the same buffer for an id; the object
// passed in is non-const here.
char *textOf(DataComponentProperties &properties, IviInt32 id)
{
    return const_cast<char *>(textOf(std::as_const(properties), id));
}

void readProperty(Reporting &routine, IviHandle dataComponent, const PropertyCopy &property,
                  DataComponentProperties &properties)
{
    IviStatus status = IVICONFIG_SUCCESS;
    switch (property.kind) {
    case textProperty: {
        char *text = textOf(properties, property.id);
        // Asks for at most textBufferSize - 1 characters, one less than the buffer, following the
        // size rule given with textBufferSize.
        status = IviConfig_GetDataComponentPropertyViString(dataComponent, property.id,
                                                            textBufferSize - 1, text);
        // On a failed read the field is cleared (empty text here, 0 below), so the write and log
        // that follow use an empty or zero value instead of whatever the field held before.
        if (status != IVICONFIG_SUCCESS)
            text[0] = '\0';
        break;
    }
    case int32Property:
        status = IviConfig_GetDataComponentPropertyViInt32(dataComponent, property.id,
                                                           &properties.helpContextId);
        if (status != IVICONFIG_SUCCESS)
            properties.helpContextId = 0;
        break;
    case booleanProperty:
        status = IviConfig_GetDataComponentPropertyViBoolean(dataComponent, property.id,
                                                             &properties.readOnly);
        if (status != IVICONFIG_SUCCESS)
            properties.readOnly = 0;
        break;
    }
    // Each read is reported, successful or not, with the flagged mode and the table's read text;
    // the status has no other use here.
    reportedCall(routine, flagged, property.readText, status);
}

// Writes whatever readProperty left in the field, including the empty or zero value from a failed
// read. copyTarget only selects which call text is reported.
void writeProperty(Reporting &routine, IviHandle target, CopyTarget copyTarget,
                   const PropertyCopy &property, const DataComponentProperties &properties)
{
    IviStatus status = IVICONFIG_SUCCESS;
    switch (property.kind) {
    case textProperty:
        status = IviConfig_SetDataComponentPropertyViString(target, property.id,
                                                            textOf(properties, property.id));
        break;
    case int32Property:
        status = IviConfig_SetDataComponentPropertyViInt32(target, property.id,
                                                           properties.helpContextId);
        break;
    case booleanProperty:
        status =
            IviConfig_SetDataComponentPropertyViBoolean(target, property.id, properties.readOnly);
        break;
    }
    reportedCall(routine, flagged, property.writeTexts[copyTarget], status);
}

void logProperty(const PropertyCopy &property, const DataComponentProperties &properties)
{
    switch (property.kind) {
    case textProperty:
        logMessage(property.logLine, textOf(properties, property.id));
        break;
    case int32Property:
        logMessage(property.logLine, properties.helpContextId);
        break;
    case booleanProperty:
        // readOnly is widened to int so the %d in the log line receives an int argument.
        logMessage(property.logLine, static_cast<int>(properties.readOnly));
        break;
    }
}

} // namespace

void copyDataComponentProperties(Reporting &routine, IviHandle dataComponent,
                                 IviHandle targetDataComponent)
{
    // Default member initializers leave every buffer empty and both numbers 0 before the first
    // read.
    DataComponentProperties properties;
    for (const PropertyCopy &property : propertyCopies) {
        // Read, write and log run per property, so each log line follows its own write, and a
        // failure in one property does not stop the ones after it.
        readProperty(routine, dataComponent, property, properties);
        writeProperty(routine, targetDataComponent, targetDataComponentCopy, property, properties);
        logProperty(property, properties);
    }
}

void readDataComponentProperties(Reporting &routine, IviHandle dataComponent,
                                 DataComponentProperties &properties)
{
    // Nothing is logged here; failed reads are still reported through routine.
    for (const PropertyCopy &property : propertyCopies)
        readProperty(routine, dataComponent, property, properties);
}

void writeDataComponentProperties(Reporting &routine, IviHandle newStructure,
                                  const DataComponentProperties &properties)
{
    for (const PropertyCopy &property : propertyCopies)
        writeProperty(routine, newStructure, newStructureCopy, property, properties);
}
