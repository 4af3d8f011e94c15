// Entry points of the configuration server library that a station's library may lack.
//
// The tool does not import them: a station whose library lacked one would then refuse to start
// the tool at all. They are looked up at run time in the library already loaded, and the tool
// does without them when they are missing.
#ifndef KESTRUM_OPTIONAL_ENTRY_POINTS_H
#define KESTRUM_OPTIONAL_ENTRY_POINTS_H

#include "config_server/config_server.h"

// The library's file name as Windows knows it (the POSIX stand-in maps it to its own).
inline constexpr const char *configServerLibraryName = "IviConfigServerCAPI.dll";

typedef IviStatus(IVICONFIG_CALL *SetDataComponentPropertyViReal64Function)(IviHandle dataComponent,
                                                                            IviInt32 propertyId,
                                                                            IviReal64 value);

// IviConfig_SetDataComponentPropertyViReal64 of the loaded library; null when it has none.
SetDataComponentPropertyViReal64Function findSetDataComponentPropertyViReal64();

#endif
