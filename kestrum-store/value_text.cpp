/*
 * Renders store values for the text output. Every store text goes through visibleText, so its
 * control characters show instead of acting.
 */
#include "value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

std::string quotedText(const std::string &text)
{
    std::string quoted = "\"";
    quoted += visibleText(text);
    quoted += '"';
    return quoted;
}

std::string realText(double value)
{
    // The non-finite values are spelled out here, so that they read exactly as the header gives
    // them.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char text[64];
    // Without a format, std::to_chars writes the shortest text that reads back as the same double:
    // 0.1 gives "0.1".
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
    // A value of kind none shows as "(none)".
    case ValueKind::none:
        break;
    }
    return "(none)";
}

std::string publishedApiText(const PublishedApi &api)
{
    std::string text = visibleText(api.name);
    text.append(" ").append(std::to_string(api.major)).append(".");
    text.append(std::to_string(api.minor)).append(" (").append(visibleText(api.type)).append(")");
    return text;
}

std::string componentPathText(const std::vector<std::string> &path)
{
    std::string text;
    for (const std::string &name : path) {
        // The slash goes only between names: {"Channels", "Count"} gives "Channels/Count", and an
        // empty path gives "".
        if (!text.empty())
            text += '/';
        text += visibleText(name);
    }
    return text;
}

std::string countedText(long long count, const char *one, const char *many)
{
    std::string text = std::to_string(count);
    // Only exactly 1 takes the singular word, so 0 gives "0 backups".
    return text.append(" ").append(count == 1 ? one : many);
}
