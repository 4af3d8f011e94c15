// A fast 64-bit hash of a file's bytes, fed in pieces of any size: xxHash's XXH3.
//
// It only tells whether a file changed since it was read or written; it is not cryptographic.
#ifndef KESTRUM_CONFIG_SERVER_CONTENT_HASH_H
#define KESTRUM_CONFIG_SERVER_CONTENT_HASH_H

#include <cstddef>
#include <cstdint>

// The streaming state is a plain structure that lives inside ContentHash, not on the heap.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace config_server
{

struct ContentHash {
    XXH3_state_t state;
};

ContentHash startContentHash();
void addToContentHash(ContentHash &hash, const char *data, std::size_t size);
std::uint64_t finishContentHash(const ContentHash &hash);

std::uint64_t hashBytes(const char *data, std::size_t size);

} // namespace config_server

#endif
