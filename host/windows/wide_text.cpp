/*
 * Converts between a given code page and UTF-16 in two passes: the first Win32 call measures the
 * result and the second fills a string of that size. Empty input and a failed measure both give an
 * empty string.
 */
#include "host/wide_text.h"

#include <windows.h>

// The header's constants go straight into the Win32 calls, so they must equal the Win32 values.
static_assert(ansiCodePage == CP_ACP && utf8CodePage == CP_UTF8);

std::wstring wideFromCodePage(std::string_view text, unsigned codePage)
{
    if (text.empty())
        return std::wstring();
    auto bytes = static_cast<int>(text.size());
    int length = MultiByteToWideChar(codePage, 0, text.data(), bytes, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), bytes, wide.data(), length);
    return wide;
}

std::string textInCodePage(std::wstring_view wide, unsigned codePage)
{
    if (wide.empty())
        return std::string();
    auto units = static_cast<int>(wide.size());
    int length = WideCharToMultiByte(codePage, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), units, text.data(), length, nullptr, nullptr);
    return text;
}
