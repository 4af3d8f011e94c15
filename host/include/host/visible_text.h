// Texts that come from outside the tool (a store, the command line, the registry, an error text
// of the configuration server), written into a message so that they can never make a line of
// their own, move the cursor or send the terminal a command: only the tool's own format text
// writes line breaks, and so only the run itself writes its verdict line.
//
// Each control character is written as an escape: "\n", "\r", "\t", and "\x1b" and the like for
// the other C0 controls and DEL. Off Windows, where texts are UTF-8, also the C1 controls and the
// line and paragraph separators ("\u009b", "\u0085", "\u2028", "\u2029"), and every byte that is
// not part of a valid UTF-8 character ("\xff"), are escaped. On Windows texts are in the ANSI code
// page, where every byte from 0x80 on is a character, and are kept. Everything else, backslashes
// included (Windows paths are full of them), is written as it is.
#ifndef KESTRUM_VISIBLE_TEXT_H
#define KESTRUM_VISIBLE_TEXT_H

#include "host/message_text.h"

#include <cstddef>

void appendVisibleText(MessageText &message, const char *data, std::size_t length);

// Whether the bytes are UTF-8 characters, each of them.
bool isUtf8Text(const char *data, std::size_t length);

#endif
