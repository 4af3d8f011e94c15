// The configuration server operations that the tool calls: the library's C interface, and the one
// failure status that the tool tells apart from the others.
#ifndef KESTRUM_TOOL_CONFIG_SERVER_H
#define KESTRUM_TOOL_CONFIG_SERVER_H

#include "kestrum/config_server.h"

// Creating a Published API, or setting its version, when an equal one exists: no failure of the
// import.
inline constexpr IviStatus alreadyExistsStatus = IVICONFIG_ERROR_ALREADY_EXISTS;

#endif
