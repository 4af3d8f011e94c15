// What the fuzz targets, which link the library itself, check of its insides: no handle that a
// walk or an import took stays live in the library's table.
#ifndef KESTRUM_FUZZ_LIVE_HANDLES_H
#define KESTRUM_FUZZ_LIVE_HANDLES_H

#include "kestrum/config_server.h"

#include <cstddef>
#include <string>

// The handles the library holds live now, in every configuration.
std::size_t liveHandles();

// describeConfiguration (store_walk.h), and a check that the walk released every handle it took.
std::string describeReleasingHandles(IviHandle config);

#endif
