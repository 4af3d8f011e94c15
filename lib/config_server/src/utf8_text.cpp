#include "utf8_text.h"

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

// Decodes one character at text[at]; returns its length in bytes, or 0 when it is not UTF-8.
std::size_t decodeCharacter(std::string_view text, std::size_t at, std::uint32_t &cp)
{
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        auto next = static_cast<unsigned char>(text[at + i]);
        if (!isContinuation(next))
            return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    bool isSurrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (cp < minimum || cp > 0x10FFFF || isSurrogate)
        return 0;
    return length;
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
        std::size_t length = decodeCharacter(text, at, cp);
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
