/*
 * Turns store values and names into single-line printable text. visibleText escapes control bytes,
 * and the quoting, value, published API and component path formatters all build on it. Reals and
 * singular or plural counts get their own helpers.
 */
#include "store_tool/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace
{

std::string escapedByte(const char *format, unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The C1 control characters U+0080 to U+009F, as UTF-8: 0xC2 and a byte from 0x80 to 0x9F.
bool isC1Control(const std::string &text, size_t at)
{
#if defined(_WIN32)
    (void)text;
    (void)at;
    return false;
#else
    // The second byte must exist, so a trailing lone 0xC2 is copied through as it is.
    return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
           static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[at + 1]) <= 0x9F;
#endif
}

} // namespace

std::string visibleText(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7F)
            out += escapedByte("\\x%02x", c);
        else if (isC1Control(text, i))
            out += escapedByte("\\u%04x", static_cast<unsigned char>(text[++i]));
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string quotedText(const std::string &text)
{
    std::string quoted = "\"";
    quoted += visibleText(text);
    quoted += '"';
    return quoted;
}

std::string realText(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char text[64];
    // std::to_chars writes the shortest text that reads back as the same double, so 0.1 gives
    // "0.1".
    std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string valueText(const Value &value)
{
    switch (value.kind) {
    case ValueKind::text:
        return quotedText(value.text);
    case ValueKind::integer:
        return std::to_string(value.integer);
    case ValueKind::logical:
        return value.logical ? "true" : "false";
    case ValueKind::real:
        return realText(value.real);
    case ValueKind::none:
        break;
    }
    // Reached for `none`, and for any kind value outside the listed cases.
    return "(none)";
}

std::string publishedApiText(const PublishedApi &api)
{
    std::string text = visibleText(api.name);
    text.append(" ").append(std::to_string(api.major)).append(".");
    text.append(std::to_string(api.minor)).append(" (").append(visibleText(api.type)).append(")");
    return text;
}

// Parts are escaped, then joined with '/', so {"a", "b"} gives "a/b".
std::string componentPathText(const std::vector<std::string> &path)
{
    std::string text;
    for (const std::string &name : path) {
        if (!text.empty())
            text += '/';
        text += visibleText(name);
    }
    return text;
}

std::string countedText(long long count, const char *one, const char *many)
{
    std::string text = std::to_string(count);
    // Only exactly 1 takes the singular: 0 gives "0 backups".
    return text.append(" ").append(count == 1 ? one : many);
}
