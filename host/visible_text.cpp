#include "host/visible_text.h"

#include <cstdint>
#include <cstdio>

namespace
{

#if defined(_WIN32)
constexpr bool textsAreUtf8 = false;
#else
constexpr bool textsAreUtf8 = true;
#endif

void appendEscape(MessageText &message, const char *format, unsigned value)
{
    char escape[16];
    int length = std::snprintf(escape, sizeof escape, format, value);
    appendBytes(message, escape, static_cast<std::size_t>(length));
}

bool isControl(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7f;
}

void appendControl(MessageText &message, unsigned char byte)
{
    switch (byte) {
    case '\n':
        appendBytes(message, "\\n", 2);
        break;
    case '\r':
        appendBytes(message, "\\r", 2);
        break;
    case '\t':
        appendBytes(message, "\\t", 2);
        break;
    default:
        appendEscape(message, "\\x%02x", byte);
    }
}

// The number of bytes of the UTF-8 character that starts the `left` bytes at `bytes`, with its
// code point; 0 when they do not start one (overlong forms and surrogates are not characters).
std::size_t utf8CharacterAt(const unsigned char *bytes, std::size_t left, uint32_t &codePoint)
{
    unsigned char lead = bytes[0];
    unsigned char lowest = 0x80;
    unsigned char highest = 0xbf;
    std::size_t length = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        codePoint = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        codePoint = lead & 0x0fu;
        lowest = lead == 0xe0 ? 0xa0 : 0x80;
        highest = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        codePoint = lead & 0x07u;
        lowest = lead == 0xf0 ? 0x90 : 0x80;
        highest = lead == 0xf4 ? 0x8f : 0xbf;
    }
    if (length == 0 || left < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (bytes[i] < lowest || bytes[i] > highest)
            return 0;
        lowest = 0x80;
        highest = 0xbf;
        codePoint = (codePoint << 6) | (bytes[i] & 0x3fu);
    }
    return length;
}

// The C1 controls (CSI, OSC, NEL, ...) and the characters that editors take for a line break.
bool breaksLineOrSteersTerminal(uint32_t codePoint)
{
    return (codePoint >= 0x80 && codePoint <= 0x9f) || codePoint == 0x2028 || codePoint == 0x2029;
}

// Appends the bytes from 0x80 on that start `bytes`; answers how many it took.
std::size_t appendUtf8Character(MessageText &message, const unsigned char *bytes, std::size_t left)
{
    uint32_t codePoint = 0;
    std::size_t length = utf8CharacterAt(bytes, left, codePoint);
    if (length == 0) {
        appendEscape(message, "\\x%02x", bytes[0]);
        return 1;
    }
    if (breaksLineOrSteersTerminal(codePoint))
        appendEscape(message, "\\u%04x", codePoint);
    else
        appendBytes(message, reinterpret_cast<const char *>(bytes), length);
    return length;
}

} // namespace

void appendVisibleText(MessageText &message, const char *data, std::size_t length)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    std::size_t at = 0;
    while (at < length) {
        std::size_t plain = at;
        while (plain < length && !isControl(bytes[plain]) && (bytes[plain] < 0x80 || !textsAreUtf8))
            ++plain;
        appendBytes(message, data + at, plain - at);
        at = plain;
        if (at == length)
            break;
        if (isControl(bytes[at]))
            appendControl(message, bytes[at++]);
        else
            at += appendUtf8Character(message, bytes + at, length - at);
    }
}

bool isUtf8Text(const char *data, std::size_t length)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    uint32_t codePoint = 0;
    for (std::size_t at = 0; at < length;) {
        std::size_t taken =
            bytes[at] < 0x80 ? 1 : utf8CharacterAt(bytes + at, length - at, codePoint);
        if (taken == 0)
            return false;
        at += taken;
    }
    return true;
}
