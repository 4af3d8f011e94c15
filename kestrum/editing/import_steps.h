// The steps of the software module import, each a routine with its own failure flag.
#ifndef KESTRUM_IMPORT_STEPS_H
#define KESTRUM_IMPORT_STEPS_H

#include "editing/copy_sides.h"
#include "config_server/config_server.h"

#include <cstdint>

// Server texts are read into buffers of this size, passing one less as the size.
inline constexpr int textBufferSize = 256;

// Copies the first 16 Published APIs of the source collection into the master's collection;
// an entry that the master already holds is left as it is.
int32_t copyPublishedAPIs(SourceHandle hPapiCol, TargetHandle hTargetPapiCol);

// Destroys the master's module of the source module's name, if any, and creates it anew with
// the source module's properties. hTargetSm receives the new module.
int32_t replaceSoftwareModule(SourceHandle hSm, TargetHandle hTargetSmCol, IviHandle &hTargetSm);

// Copies the source module's data component tree into the new module.
int32_t copyModuleDataComponents(SourceHandle hSm, TargetHandle hTargetSm);

// The Published API reference collections of the source module and of the new module, released
// by the import at its end.
struct ReferenceCollections {
    IviHandle hSmPapiCol = 0;
    IviHandle hTargetSmPapiCol = 0;
};

// Gives the new module a reference to each master Published API that equals one the source
// module refers to.
int32_t addPublishedAPIReferences(SourceHandle hSm, TargetHandle hTargetSm,
                                  TargetHandle hTargetPapiCol, ReferenceCollections &collections);

#endif
