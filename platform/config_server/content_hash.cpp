/*
 * Computes a 64-bit hash over bytes fed in pieces. The state lives in ContentHash: four lanes that
 * each take one word of every 32-byte stripe, a byte total, and up to 31 bytes held back until a
 * stripe is full. Calls run startContentHash, then any number of addToContentHash, then
 * finishContentHash, which only reads the state. Any split of the same bytes gives the same result
 * as hashBytes.
 */
#include "content_hash.h"

#include <cstring>

namespace config_server
{

namespace
{

constexpr std::uint64_t prime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t prime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t prime3 = 0x165667B19E3779F9ull;
constexpr std::size_t stripeBytes = 32;

std::uint64_t rotateLeft(std::uint64_t value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

std::uint64_t readWord(const unsigned char *bytes)
{
    std::uint64_t word;
    // memcpy reads unaligned bytes in the host's byte order, so hashes compare only between hosts
    // of the same byte order.
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

std::uint64_t mixWord(std::uint64_t lane, std::uint64_t word)
{
    return rotateLeft(lane + word * prime2, 31) * prime1;
}

// Four independent lanes, one word each per 32-byte stripe, keep the multiplier busy.
void addStripe(ContentHash &hash, const unsigned char *stripe)
{
    for (int lane = 0; lane < 4; ++lane)
        hash.lanes[lane] = mixWord(hash.lanes[lane], readWord(stripe + 8 * lane));
}

std::uint64_t avalanche(std::uint64_t value)
{
    value ^= value >> 33;
    value *= prime2;
    value ^= value >> 29;
    value *= prime3;
    value ^= value >> 32;
    return value;
}

} // namespace

ContentHash startContentHash()
{
    ContentHash hash{};
    hash.lanes[0] = prime1 + prime2;
    hash.lanes[1] = prime2;
    hash.lanes[2] = 0;
    // Unsigned arithmetic wraps, so this is 2^64 minus prime1.
    hash.lanes[3] = 0 - prime1;
    return hash;
}

void addToContentHash(ContentHash &hash, const char *data, std::size_t size)
{
    auto bytes = reinterpret_cast<const unsigned char *>(data);
    hash.totalBytes += size;
    if (hash.pendingBytes > 0) {
        // With 20 bytes pending and 50 fed, 12 bytes complete the stripe, one more stripe is taken
        // from the remaining 38, and 6 bytes are held back.
        std::size_t take = stripeBytes - hash.pendingBytes;
        if (take > size)
            take = size;
        std::memcpy(hash.pending + hash.pendingBytes, bytes, take);
        hash.pendingBytes += take;
        bytes += take;
        size -= take;
        if (hash.pendingBytes < stripeBytes)
            return;
        addStripe(hash, hash.pending);
        hash.pendingBytes = 0;
    }
    for (; size >= stripeBytes; bytes += stripeBytes, size -= stripeBytes)
        addStripe(hash, bytes);
    std::memcpy(hash.pending, bytes, size);
    hash.pendingBytes = size;
}

std::uint64_t finishContentHash(const ContentHash &hash)
{
    std::uint64_t result = rotateLeft(hash.lanes[0], 1) + rotateLeft(hash.lanes[1], 7) +
                           rotateLeft(hash.lanes[2], 12) + rotateLeft(hash.lanes[3], 18);
    // The total length becomes part of the result, and the up to 31 held-back bytes are then mixed
    // in one at a time.
    result += hash.totalBytes;
    for (std::size_t i = 0; i < hash.pendingBytes; ++i)
        result = rotateLeft(result ^ (hash.pending[i] * prime3), 11) * prime1;
    return avalanche(result);
}

std::uint64_t hashBytes(const char *data, std::size_t size)
{
    ContentHash hash = startContentHash();
    addToContentHash(hash, data, size);
    return finishContentHash(hash);
}

} // namespace config_server
