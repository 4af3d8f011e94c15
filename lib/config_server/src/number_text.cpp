/*
 * Reads and writes the text forms of int32, double and boolean values with std::from_chars and
 * std::to_chars, which ignore the locale; a failed read leaves the caller's value unchanged.
 */
#include "number_text.h"

#include <charconv>

namespace config_server
{

namespace
{

// Accepts only when the whole text is one number: "12x" stops at 'x', short of the end, and
// "2147483648" sets result_out_of_range, so both fail.
template <typename Number> bool parseWhole(std::string_view text, Number &value)
{
    if (text.empty())
        return false;
    Number parsed{};
    const char *end = text.data() + text.size();
    std::from_chars_result result = std::from_chars(text.data(), end, parsed);
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    value = parsed;
    return true;
}

} // namespace

bool parseInt32(std::string_view text, std::int32_t &value)
{
    return parseWhole(text, value);
}

bool parseReal64(std::string_view text, double &value)
{
    return parseWhole(text, value);
}

bool parseBoolean(std::string_view text, bool &value)
{
    if (text == "true" || text == "false") {
        value = text == "true";
        return true;
    }
    return false;
}

std::string formatInt32(std::int32_t value)
{
    // Eleven characters, as in -2147483648, are the most an int32 needs.
    char digits[16];
    std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

std::string formatReal64(double value)
{
    char digits[32];
    std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

const char *formatBoolean(bool value)
{
    return value ? "true" : "false";
}

} // namespace config_server
