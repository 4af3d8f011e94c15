// Texts that come from outside (a store, the command line, the registry, a caller's data quoted
// in an error text), written so that they can never make a line of their own, move the cursor
// or send the terminal a command.
//
// Each control character is written as an escape: "\n", "\r", "\t", and "\x1b" and the like for
// the other C0 controls and DEL. Everything else, backslashes included (Windows paths are full
// of them), is written as it is, except under the rule for UTF-8 terminals, which also escapes
// the C1 controls and the line and paragraph separators ("\u009b", "\u0085", "\u2028",
// "\u2029") and every byte that is not part of a valid UTF-8 character ("\xff").
#ifndef KESTRUM_VISIBLE_TEXT_H
#define KESTRUM_VISIBLE_TEXT_H

#include "host/message_text.h"

#include <cstddef>
#include <string>
#include <string_view>

enum class ControlEscapes {
    // C0 and DEL only: for texts whose bytes from 0x80 on are characters of a code page, and
    // for the library's error texts, which keep a caller's bytes (a caller on Windows reads
    // them in its code page).
    c0AndDelete,
    // Also the C1 controls, the line and paragraph separators and the bytes that are no UTF-8.
    utf8Terminal,
};

// The rule for the programs' own output: texts are UTF-8 off Windows and in the ANSI code page
// on Windows, where every byte from 0x80 on is a character.
#if defined(_WIN32)
inline constexpr ControlEscapes programOutputEscapes = ControlEscapes::c0AndDelete;
#else
inline constexpr ControlEscapes programOutputEscapes = ControlEscapes::utf8Terminal;
#endif

std::string visibleText(std::string_view data, ControlEscapes rule = programOutputEscapes);

// Appends the text by the programs' rule; what does not fit the message is cut off.
void appendVisibleText(MessageText &message, const char *data, std::size_t length);

#endif
