// On Windows the callers' texts are in the process's ANSI code page. Texts of ASCII alone, and
// every text where that code page is UTF-8, pass unchanged.
#include "caller_text.h"

#include "error_text.h"
#include "utf8_text.h"
#include "windows_text.h"

#include "host/code_page_text.h"

#include <cstdio>
#include <cstring>

namespace config_server
{

namespace
{

// A byte below 0x80 reads as the same character in UTF-8 and in the code page, which is why a text
// of such bytes alone passes unchanged.
bool isAscii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool codePageIsUtf8()
{
    return GetACP() == CP_UTF8;
}

std::string codePageName()
{
    std::string name = "the ANSI code page ";
    return name.append(std::to_string(GetACP()));
}

// "U+0141": the first character of the text that the code page cannot carry.
std::string firstCharacterNotCarried(std::wstring_view wide)
{
    std::string unused;
    // Steps one character at a time, a surrogate pair counting as one, and tries each alone in the
    // code page; a pair's code point is rebuilt from its halves: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600.
    for (std::size_t at = 0; at < wide.size();) {
        bool pair =
            IS_HIGH_SURROGATE(wide[at]) && at + 1 < wide.size() && IS_LOW_SURROGATE(wide[at + 1]);
        std::size_t length = pair ? 2 : 1;
        if (!textInAnsiCodePage(wide.substr(at, length), unused)) {
            std::uint32_t codePoint =
                pair ? 0x10000 + ((wide[at] - 0xD800u) << 10) + (wide[at + 1] - 0xDC00u) : wide[at];
            char text[16];
            std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
            return text;
        }
        at += length;
    }
    // Reached only when every character converts on its own.
    return "?";
}

} // namespace

IviStatus takeCallerText(const char *operation, const char *text, const char *what, CallerText &out)
{
    out.utf8 = text;
    if (text == nullptr || codePageIsUtf8() || isAscii(text))
        return IVICONFIG_SUCCESS;
    // The length -1 counts the terminating zero too; MB_ERR_INVALID_CHARS makes bytes the code
    // page does not define fail with 0 instead of becoming a replacement character.
    int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (length <= 0)
        return fail(operation, IVICONFIG_ERROR_INVALID_ARGUMENT,
                    {"the ", what, " is no text of ", codePageName()});
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, wide.data(), length);
    // Drops the converted terminating zero.
    wide.resize(static_cast<std::size_t>(length - 1));
    out.converted = utf8FromWide(wide);
    // out.utf8 now points into out.converted, so it holds only while that string is unchanged.
    out.utf8 = out.converted.c_str();
    return IVICONFIG_SUCCESS;
}

IviStatus giveCallerText(const char *operation, std::string_view utf8, std::string_view what,
                         std::string &converted, std::string_view &callerForm)
{
    callerForm = utf8;
    if (codePageIsUtf8() || isAscii(utf8))
        return IVICONFIG_SUCCESS;
    std::wstring wide = wideFromUtf8(utf8);
    // callerForm then views converted, which must outlive it.
    if (textInAnsiCodePage(wide, converted)) {
        callerForm = converted;
        return IVICONFIG_SUCCESS;
    }
    return fail(operation, IVICONFIG_ERROR_NOT_IN_CODE_PAGE,
                {"the ", what, " holds the character ", firstCharacterNotCarried(wide), ", which ",
                 codePageName(), " cannot carry"});
}

std::size_t errorTextForCaller(std::string_view utf8, char *out, std::size_t outSize) noexcept
{
    std::size_t size = prefixAtCharacterBoundary(utf8, outSize - 1);
    // The cut is made in UTF-8 first; a conversion goes through a fixed stack array because this
    // function must not allocate.
    if (codePageIsUtf8() || isAscii(utf8.substr(0, size))) {
        std::memcpy(out, utf8.data(), size);
        out[size] = '\0';
        return size;
    }
    wchar_t wide[maxErrorTextBytes + 1];
    int units =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                            static_cast<int>(size < maxErrorTextBytes ? size : maxErrorTextBytes),
                            wide, maxErrorTextBytes);
    bool exact = true;
    int length =
        units <= 0 ? 0 : toAnsiCodePage(wide, units, out, static_cast<int>(outSize - 1), exact);
    size = length > 0 ? static_cast<std::size_t>(length) : 0;
    out[size] = '\0';
    return size;
}

std::size_t callerTextPrefix(std::string_view text, std::size_t maxBytes) noexcept
{
    if (text.size() <= maxBytes)
        return text.size();
    if (codePageIsUtf8())
        return prefixAtCharacterBoundary(text, maxBytes);
    UINT codePage = GetACP();
    std::size_t at = 0;
    // Steps whole characters, a DBCS lead byte taking its trail byte along, and stops before one
    // that would pass maxBytes: maxBytes 3 over lead, trail, lead, trail answers 2.
    while (at < text.size()) {
        std::size_t length = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[at])) ? 2 : 1;
        if (at + length > maxBytes)
            break;
        at += length;
    }
    return at;
}

} // namespace config_server
