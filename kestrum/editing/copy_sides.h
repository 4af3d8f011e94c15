// The two sides of a copy into the master store. The import holds handles of the source store
// and of the master side by side, so each side is a type of its own: a call that swaps them does
// not compile. `.handle` is what goes to the configuration server.
#ifndef KESTRUM_COPY_SIDES_H
#define KESTRUM_COPY_SIDES_H

#include "config_server/config_server.h"

// A handle of the source store, read from.
struct SourceHandle {
    IviHandle handle = 0;
};

// A handle of the master store, written to.
struct TargetHandle {
    IviHandle handle = 0;
};

#endif
