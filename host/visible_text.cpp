#include "host/visible_text.h"

#include "host/utf8_text.h"

#include <cstdint>
#include <cstdio>

namespace
{

bool isControl(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7f;
}

void appendEscape(std::string &out, const char *format, unsigned value)
{
    char escape[16];
    int length = std::snprintf(escape, sizeof escape, format, value);
    out.append(escape, static_cast<std::size_t>(length));
}

void appendControl(std::string &out, unsigned char byte)
{
    switch (byte) {
    case '\n':
        out += "\\n";
        break;
    case '\r':
        out += "\\r";
        break;
    case '\t':
        out += "\\t";
        break;
    default:
        appendEscape(out, "\\x%02x", byte);
    }
}

// The C1 controls (CSI, OSC, NEL, ...) and the characters that editors take for a line break.
bool breaksLineOrSteersTerminal(std::uint32_t codePoint)
{
    return (codePoint >= 0x80 && codePoint <= 0x9f) || codePoint == 0x2028 || codePoint == 0x2029;
}

// Appends the bytes from 0x80 on that start `bytes`; answers how many it took.
std::size_t appendUtf8Character(std::string &out, const char *bytes, std::size_t left)
{
    std::uint32_t codePoint = 0;
    std::size_t length = decodeUtf8Character(bytes, left, codePoint);
    if (length == 0) {
        // Only the first byte of a bad sequence is escaped, so the next byte may start a character
        // of its own: c3 41 gives \xc3 and then A.
        appendEscape(out, "\\x%02x", static_cast<unsigned char>(bytes[0]));
        return 1;
    }
    if (breaksLineOrSteersTerminal(codePoint))
        appendEscape(out, "\\u%04x", codePoint);
    else
        out.append(bytes, length);
    return length;
}

} // namespace

std::string visibleText(std::string_view data, ControlEscapes rule)
{
    // Under c0AndDelete, bytes from 0x80 stay in the plain run unchecked; otherwise the run stops
    // at them so they are decoded.
    bool highBytesPlain = rule == ControlEscapes::c0AndDelete;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
    std::size_t length = data.size();
    std::string out;
    // Escapes only lengthen the output, so the input size is a lower bound.
    out.reserve(length);
    std::size_t at = 0;
    while (at < length) {
        std::size_t plain = at;
        while (plain < length && !isControl(bytes[plain]) &&
               (bytes[plain] < 0x80 || highBytesPlain))
            ++plain;
        out.append(data.data() + at, plain - at);
        at = plain;
        if (at == length)
            break;
        if (isControl(bytes[at]))
            appendControl(out, bytes[at++]);
        else
            at += appendUtf8Character(out, data.data() + at, length - at);
    }
    return out;
}

void appendVisibleText(MessageText &message, const char *data, std::size_t length)
{
    std::string visible = visibleText(std::string_view(data, length), programOutputEscapes);
    appendBytes(message, visible.data(), visible.size());
}
