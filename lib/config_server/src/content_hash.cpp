#include "content_hash.h"

namespace config_server
{

// XXH3's streaming calls fail only for a null state, or null data of a non-zero size.
ContentHash startContentHash()
{
    ContentHash hash{};
    XXH3_64bits_reset(&hash.state);
    return hash;
}

void addToContentHash(ContentHash &hash, const char *data, std::size_t size)
{
    XXH3_64bits_update(&hash.state, data, size);
}

std::uint64_t finishContentHash(const ContentHash &hash)
{
    return XXH3_64bits_digest(&hash.state);
}

std::uint64_t hashBytes(const char *data, std::size_t size)
{
    return XXH3_64bits(data, size);
}

} // namespace config_server
