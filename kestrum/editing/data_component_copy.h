#ifndef KESTRUM_DATA_COMPONENT_COPY_H
#define KESTRUM_DATA_COMPONENT_COPY_H

#include "editing/copy_sides.h"

#include <cstdint>

// Name of the first component that every new structure is created with. It stands in until a
// simple component has been copied into the structure, and is then removed.
inline constexpr const char *placeholderName = "DUMMY";

// Copies the data components of the source collection into the target collection, structures
// recursively. `holdsPlaceholder` tells that the target is a new structure's collection that
// still holds its placeholder. Returns 0, or -1 when any step failed.
int32_t copyDataComponentCollection(TargetHandle targetDataCollection, SourceHandle dataCollection,
                                    bool holdsPlaceholder = false);

#endif
