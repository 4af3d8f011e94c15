#include "line_index.h"

#include <bit>
#include <cstring>

namespace config_server
{

namespace
{

constexpr std::uint64_t lowSevenBits = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t highBits = 0x8080808080808080ull;
constexpr std::uint64_t lineFeeds = 0x0A0A0A0A0A0A0A0Aull;

// 0x80 in each byte of the word that is zero, 0 in every other byte.
std::uint64_t zeroBytes(std::uint64_t word)
{
    return ~(((word & lowSevenBits) + lowSevenBits) | word | lowSevenBits);
}

// Gathers the high bit of each byte into 8 bits, byte 0 (the first in the file) as bit 0: the
// multiplication moves the bit of byte k to bit 56 + k, and no two of its terms overlap.
unsigned gatherHighBits(std::uint64_t flags)
{
    return static_cast<unsigned>(((flags >> 7) * 0x0102040810204080ull) >> 56);
}

std::uint64_t loadWord(const char *bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word); // byte 0, the first in the file, lowest
    return word;
}

// 0x80 in each byte that is a line feed.
std::uint64_t lineFeedBytes(std::uint64_t word)
{
    return zeroBytes(word ^ lineFeeds);
}

// 0x80 in each byte that continues a UTF-8 character: top bit set, the one below it clear.
std::uint64_t continuationBytes(std::uint64_t word)
{
    return word & ~(word << 1) & highBits;
}

struct BlockFlags {
    std::uint64_t lineFeeds = 0;
    std::uint64_t continuations = 0;
};

// The flags of 64 bytes, as the bits of two words.
BlockFlags flagsOfBlock(const char *bytes)
{
    std::uint64_t feeds[8];
    std::uint64_t continuations[8];
    std::uint64_t any = 0;
    for (int i = 0; i < 8; ++i) {
        std::uint64_t word = loadWord(bytes + 8 * i);
        feeds[i] = lineFeedBytes(word);
        continuations[i] = continuationBytes(word);
        any |= feeds[i] | continuations[i];
    }
    BlockFlags flags;
    if (any == 0) // most blocks of a store: no line feed, only ASCII
        return flags;
    for (int i = 0; i < 8; ++i) {
        flags.lineFeeds |= std::uint64_t{gatherHighBits(feeds[i])} << (8 * i);
        flags.continuations |= std::uint64_t{gatherHighBits(continuations[i])} << (8 * i);
    }
    return flags;
}

BlockFlags flagsOfTail(const char *bytes, std::size_t count)
{
    char padded[64];
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, bytes, count);
    return flagsOfBlock(padded);
}

// Bits of the word below bit `end` (0..64).
std::uint64_t below(std::uint64_t word, std::size_t end)
{
    return end >= 64 ? word : word & ((std::uint64_t{1} << end) - 1);
}

} // namespace

LineIndex indexLines(std::string_view bytes)
{
    LineIndex index;
    index.size = bytes.size();
    std::size_t words = (bytes.size() + 63) / 64;
    index.lineFeeds.resize(words);
    index.continuations.resize(words);
    for (std::size_t word = 0; word < words; ++word) {
        std::size_t at = word * 64;
        BlockFlags flags = bytes.size() - at >= 64
                               ? flagsOfBlock(bytes.data() + at)
                               : flagsOfTail(bytes.data() + at, bytes.size() - at);
        index.lineFeeds[word] = flags.lineFeeds;
        index.continuations[word] = flags.continuations;
    }
    return index;
}

LineColumn lineColumnIn(const LineIndex &index, std::size_t offset)
{
    std::size_t end = offset < index.size ? offset : index.size;
    std::size_t lastWord = end / 64;
    std::size_t lineStart = 0;
    std::size_t feeds = 0;
    bool lineStartFound = false;
    for (std::size_t word = lastWord + 1; word-- > 0;) {
        if (word >= index.lineFeeds.size())
            continue;
        std::uint64_t bits =
            word == lastWord ? below(index.lineFeeds[word], end % 64) : index.lineFeeds[word];
        feeds += static_cast<std::size_t>(std::popcount(bits));
        if (!lineStartFound && bits != 0) {
            lineStart = word * 64 + (63 - static_cast<std::size_t>(std::countl_zero(bits))) + 1;
            lineStartFound = true;
        }
    }
    std::size_t continuations = 0;
    for (std::size_t word = lineStart / 64; word <= lastWord && word < index.continuations.size();
         ++word) {
        std::uint64_t bits = index.continuations[word];
        if (word == lastWord)
            bits = below(bits, end % 64);
        if (word == lineStart / 64)
            bits &= ~below(~std::uint64_t{0}, lineStart % 64);
        continuations += static_cast<std::size_t>(std::popcount(bits));
    }
    return {feeds + 1, end - lineStart - continuations + 1};
}

} // namespace config_server
