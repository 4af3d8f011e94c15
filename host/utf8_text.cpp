/*
 * Decodes UTF-8 one character at a time and checks whether a whole buffer is well-formed UTF-8.
 * decodeUtf8Character returns the byte count of a valid character at the front, or zero for a
 * malformed or cut-off one; isUtf8Text steps through the buffer by those counts.
 */
#include "host/utf8_text.h"

std::size_t decodeUtf8Character(const char *bytes, std::size_t left, std::uint32_t &codePoint)
{
    const auto *units = reinterpret_cast<const unsigned char *>(bytes);
    // The first byte is read before `left` is checked, so callers pass at least one byte.
    unsigned char lead = units[0];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // The bounds of the second byte shut out the overlong forms, the surrogates and what lies
    // past U+10FFFF.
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
    // Lead bytes 0x80 to 0xc1 and 0xf5 to 0xff leave length at zero, as does a character cut short
    // by `left`.
    if (length == 0 || left < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (units[i] < lowest || units[i] > highest)
            return 0;
        // Only the second byte has narrowed bounds; every later byte may be any continuation byte.
        lowest = 0x80;
        highest = 0xbf;
        // E.g. e2 82 ac: 0x02, then 0x82, then (0x82 << 6) | 0x2c = 0x20ac.
        codePoint = (codePoint << 6) | (units[i] & 0x3fu);
    }
    return length;
}

bool isUtf8Text(const char *data, std::size_t length)
{
    std::uint32_t codePoint = 0;
    // Zero bytes count as valid text.
    for (std::size_t at = 0; at < length;) {
        std::size_t taken = decodeUtf8Character(data + at, length - at, codePoint);
        if (taken == 0)
            return false;
        at += taken;
    }
    return true;
}
