// Windows: texts between a code page (the process's ANSI code page, or UTF-8) and the UTF-16 of
// the wide functions. A character the code page cannot say becomes its default character; the
// texts that must never be changed so go through code_page_text.h instead.
#ifndef KESTRUM_WIDE_TEXT_H
#define KESTRUM_WIDE_TEXT_H

#include <string>
#include <string_view>

// The numbers of the code pages (CP_ACP, CP_UTF8), without windows.h.
inline constexpr unsigned ansiCodePage = 0;
inline constexpr unsigned utf8CodePage = 65001;

std::wstring wideFromCodePage(std::string_view text, unsigned codePage);
std::string textInCodePage(std::wstring_view wide, unsigned codePage);

inline std::wstring wideFromUtf8(std::string_view utf8)
{
    return wideFromCodePage(utf8, utf8CodePage);
}

inline std::string utf8FromWide(std::wstring_view wide)
{
    return textInCodePage(wide, utf8CodePage);
}

#endif
