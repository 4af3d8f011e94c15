// The six properties that a copied data component takes from its source.
#ifndef KESTRUM_DATA_COMPONENT_PROPERTIES_H
#define KESTRUM_DATA_COMPONENT_PROPERTIES_H

#include "driver/message_log.h"
#include "editing/import_steps.h"

struct DataComponentProperties {
    char description[textBufferSize] = {};
    char usedInSession[textBufferSize] = {};
    char helpFilePath[textBufferSize] = {};
    char swModuleKey[textBufferSize] = {};
    IviInt32 helpContextId = 0;
    IviBoolean readOnly = 0;
};

// The variable that holds the copy, as the call texts name it.
enum CopyTarget { targetDataComponentCopy, newStructureCopy };

// Reads, writes and logs each property in turn, as for a simple component.
void copyDataComponentProperties(Reporting &routine, IviHandle dataComponent,
                                 IviHandle targetDataComponent);

// Reads all six properties from a source structure without logging them.
void readDataComponentProperties(Reporting &routine, IviHandle dataComponent,
                                 DataComponentProperties &properties);

// Writes all six properties to a new structure without logging them.
void writeDataComponentProperties(Reporting &routine, IviHandle newStructure,
                                  const DataComponentProperties &properties);

#endif
