// A fast 64-bit hash of a file's bytes, fed in pieces of any size.
//
// It only tells whether a file changed since it was read or written; it is not cryptographic.
#ifndef KESTRUM_CONFIG_SERVER_CONTENT_HASH_H
#define KESTRUM_CONFIG_SERVER_CONTENT_HASH_H

#include <cstddef>
#include <cstdint>

namespace config_server
{

struct ContentHash {
    std::uint64_t lanes[4];
    std::uint64_t totalBytes;
    unsigned char pending[32];
    std::size_t pendingBytes;
};

ContentHash startContentHash();
void addToContentHash(ContentHash &hash, const char *data, std::size_t size);
std::uint64_t finishContentHash(const ContentHash &hash);

std::uint64_t hashBytes(const char *data, std::size_t size);

} // namespace config_server

#endif
