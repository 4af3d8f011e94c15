/*
 * Converts texts between UTF-8 and UTF-16 with the Windows code-page functions, each in two calls.
 * The first call, given no output buffer, returns the length needed; the second writes into a
 * string of that length.
 */
#include "windows_text.h"

namespace config_server::file_io
{

std::wstring wideFromUtf8(std::string_view utf8)
{
    if (utf8.empty())
        return std::wstring();
    auto bytes = static_cast<int>(utf8.size());
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, nullptr, 0);
    // An empty string comes back both for empty input and when the system reports no length.
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, wide.data(), length);
    return wide;
}

std::string utf8FromWide(std::wstring_view wide)
{
    if (wide.empty())
        return std::string();
    auto units = static_cast<int>(wide.size());
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

} // namespace config_server::file_io
