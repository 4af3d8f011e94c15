/*
 * Checks that a text is UTF-8 that XML can carry, describes the first problem found, cuts texts at
 * character boundaries and turns byte offsets into a line and column. checkXmlText skips eight
 * bytes at a time while they are plain ASCII and decodes one character at a time otherwise.
 */
#include "utf8_text.h"

#include "host/utf8_text.h"

#include <cstdio>
#include <cstring>

namespace config_server
{

namespace
{

constexpr std::uint64_t highBits = 0x8080808080808080ull;
constexpr std::uint64_t spaces = 0x2020202020202020ull;

// True when all eight bytes are printable ASCII, the common case worth a fast path.
bool isPlainAsciiWord(const char *bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    bool hasHighByte = (word & highBits) != 0;
    // With no top bit set, subtracting 0x20 from each byte sets a top bit in the result only when
    // some byte is below 0x20. For a tab byte 0x09, the subtraction sets its top bit, so the word
    // takes the slow path.
    bool hasControlByte = ((word - spaces) & ~word & highBits) != 0;
    return !hasHighByte && !hasControlByte;
}

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

bool isAllowedCodePoint(std::uint32_t cp)
{
    if (cp < 0x20)
        return cp == '\t' || cp == '\n' || cp == '\r';
    return cp != 0xFFFE && cp != 0xFFFF;
}

} // namespace

TextCheck checkXmlText(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        if (text.size() - at >= 8 && isPlainAsciiWord(text.data() + at)) {
            at += 8;
            continue;
        }
        std::uint32_t cp = 0;
        std::size_t length = decodeUtf8Character(text.data() + at, text.size() - at, cp);
        // A length of zero means no valid character starts here; the reported offset is its first
        // byte.
        if (length == 0)
            return {TextProblem::invalidUtf8, at, 0};
        if (!isAllowedCodePoint(cp))
            return {TextProblem::forbiddenCharacter, at, cp};
        at += length;
    }
    return {};
}

std::string describeTextProblem(const TextCheck &check)
{
    if (check.problem == TextProblem::invalidUtf8)
        return "is not valid UTF-8";
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(check.codePoint));
    return std::string("holds the character ") + code + ", which XML cannot carry";
}

std::size_t prefixAtCharacterBoundary(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text.size();
    std::size_t cut = maxBytes;
    // Steps back over continuation bytes so the cut falls before a split character's lead byte.
    // For "aé" (61 C3 A9) and maxBytes 2, text[2] is a continuation, so the prefix is 1 byte.
    while (cut > 0 && isContinuation(static_cast<unsigned char>(text[cut])))
        --cut;
    return cut;
}

LineColumn lineColumnAt(std::string_view bytes, std::size_t offset)
{
    LineColumn position;
    std::size_t end = offset < bytes.size() ? offset : bytes.size();
    for (std::size_t i = 0; i < end; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\n') {
            ++position.line;
            position.column = 1;
        } else if (!isContinuation(byte)) {
            ++position.column;
        }
    }
    return position;
}

} // namespace config_server
