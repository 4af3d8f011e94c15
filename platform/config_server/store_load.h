// Turning a store file's bytes into a configuration's content, all or nothing.
#ifndef KESTRUM_CONFIG_SERVER_STORE_LOAD_H
#define KESTRUM_CONFIG_SERVER_STORE_LOAD_H

#include "configuration.h"

#include <string>

namespace config_server
{

struct LoadFailure {
    IviStatus status = IVICONFIG_SUCCESS;
    std::string what;
    std::size_t offset = std::string::npos; // where in the file, when known
};

// A new store: declaration, root element and the two empty collections. Nullptr when out of
// memory.
std::unique_ptr<StoreContent> makeEmptyStore();

// Parses the bytes in place (the content keeps them) and checks every rule of the store.
// On failure the content is left half-built and must be thrown away.
bool loadStore(file_io::FileBytes &bytes, StoreContent &content, LoadFailure &failure);

} // namespace config_server

#endif
