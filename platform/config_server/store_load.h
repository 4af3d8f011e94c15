// Turning a store file's bytes into a configuration's content, all or nothing.
#ifndef KESTRUM_CONFIG_SERVER_STORE_LOAD_H
#define KESTRUM_CONFIG_SERVER_STORE_LOAD_H

#include "configuration.h"
#include "load_failure.h"

namespace config_server
{

// A new store: declaration, root element and the two empty collections. Nullptr when out of
// memory.
std::unique_ptr<StoreContent> makeEmptyStore();

// Parses bytes that passed a WellFormedCheck in place (the content keeps them) and checks every
// rule of the store. On failure the content is left half-built and must be thrown away, and the
// failure is placed (line and column) when its offset is known.
bool loadStore(file_io::FileBytes &bytes, StoreContent &content, LoadFailure &failure);

} // namespace config_server

#endif
