// Texts as the library's callers hand them in and take them back.
//
// Inside the library, as in the store file, every text is UTF-8. The callers' texts (names,
// values, paths, the error text) are on Windows in the process's ANSI code page, as the A
// functions of Windows take and give them; elsewhere they are UTF-8 and pass unchanged. A text
// that the code page cannot carry is refused with an error that says so, never handed over with
// a look-alike in place of a character (Ł as L, say), which could name another item or file.
#ifndef KESTRUM_CONFIG_SERVER_CALLER_TEXT_H
#define KESTRUM_CONFIG_SERVER_CALLER_TEXT_H

#include "kestrum/config_server.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace config_server
{

// A caller's text in UTF-8: the caller's own bytes where they are UTF-8 already, else a
// converted copy.
struct CallerText {
    const char *utf8 = nullptr;
    std::string converted;
};

// Takes the caller's text; a null pointer stays null, for the entry point's own check to name.
// INVALID_ARGUMENT when the bytes are no text of the code page.
IviStatus takeCallerText(const char *operation, const char *text, const char *what,
                         CallerText &out);

// Runs body(utf8) with the caller's text in UTF-8, or fails as takeCallerText does.
template <typename Body>
IviStatus withCallerText(const char *operation, const char *text, const char *what, Body &&body)
{
    CallerText utf8;
    IviStatus status = takeCallerText(operation, text, what, utf8);
    return status == IVICONFIG_SUCCESS ? body(utf8.utf8) : status;
}

// The caller's form of a UTF-8 text: `callerForm` views `utf8` itself or `converted`.
// NOT_IN_CODE_PAGE, naming `what` and the first character concerned, when the code page cannot
// carry a character of it.
IviStatus giveCallerText(const char *operation, std::string_view utf8, std::string_view what,
                         std::string &converted, std::string_view &callerForm);

// The error text in the caller's form, into `out` (zero-terminated); a character that the code
// page cannot carry shows as the code page's default character. Answers its length. Never
// allocates, so that an out-of-memory text can be handed over too.
std::size_t errorTextForCaller(std::string_view utf8, char *out, std::size_t outSize) noexcept;

// The longest prefix of at most maxBytes bytes of a text in the caller's form that does not
// split a character.
std::size_t callerTextPrefix(std::string_view text, std::size_t maxBytes) noexcept;

} // namespace config_server

#endif
