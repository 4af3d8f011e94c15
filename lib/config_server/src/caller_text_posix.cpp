// On POSIX the callers' texts are UTF-8, as the library's own.
#include "caller_text.h"

#include "utf8_text.h"

#include <cstring>

namespace config_server
{

// A null text stays null for the entry point's own check to name; the caller's bytes are used in
// place, so converted stays empty.
IviStatus takeCallerText(const char *, const char *text, const char *, CallerText &out)
{
    out.utf8 = text;
    return IVICONFIG_SUCCESS;
}

IviStatus giveCallerText(const char *, std::string_view utf8, std::string_view, std::string &,
                         std::string_view &callerForm)
{
    callerForm = utf8;
    return IVICONFIG_SUCCESS;
}

std::size_t errorTextForCaller(std::string_view utf8, char *out, std::size_t outSize) noexcept
{
    // outSize - 1 keeps room for the terminating zero, and the cut falls at a UTF-8 character
    // boundary, so no half character is handed over.
    std::size_t size = prefixAtCharacterBoundary(utf8, outSize - 1);
    std::memcpy(out, utf8.data(), size);
    out[size] = '\0';
    return size;
}

std::size_t callerTextPrefix(std::string_view text, std::size_t maxBytes) noexcept
{
    return prefixAtCharacterBoundary(text, maxBytes);
}

} // namespace config_server
