// Turning a store file's bytes into a configuration's content, all or nothing.
#ifndef KESTRUM_CONFIG_SERVER_STORE_LOAD_H
#define KESTRUM_CONFIG_SERVER_STORE_LOAD_H

#include "configuration.h"
#include "load_failure.h"

namespace config_server
{

// The most bytes a store file may have: far more than the store of any station, and still a file
// whose load fits in memory. A larger file (a disk image, a log, a sparse file) is refused before
// any memory is reserved for it.
inline constexpr std::uint64_t maxStoreFileBytes = std::uint64_t(1) << 30;
inline constexpr const char *maxStoreFileSizeText = "1073741824 (1 GiB)";

// A new store: declaration, root element and the two empty collections. Nullptr when out of
// memory.
std::unique_ptr<StoreContent> makeEmptyStore();

// Parses bytes that passed a WellFormedCheck in place (the content keeps them) and checks every
// rule of the store. On failure the content is left half-built and must be thrown away, and the
// failure is placed (line and column) when its offset is known.
bool loadStore(file_io::FileBytes &bytes, StoreContent &content, LoadFailure &failure);

} // namespace config_server

#endif
