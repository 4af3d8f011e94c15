// Store texts and values as the text output writes them for people.
//
// A store text may hold line breaks and other control characters. Written as they are, they
// could start a line of their own that looks like kestrum-store's, or send commands to the
// terminal; so texts are written visibly by the programs' rule (host/visible_text.h): control
// characters as "\n", "\r", "\t" or "\x1b", and off Windows, where texts are UTF-8, the C1
// controls and the line and paragraph separators as "\u009b" or "\u2028", and each byte that is
// not part of a UTF-8 character as "\xff". Everything else, backslashes included, is written as
// it is. The JSON output gives the texts exactly (json_output.h).
#ifndef KESTRUM_STORE_VALUE_TEXT_H
#define KESTRUM_STORE_VALUE_TEXT_H

#include "store/store_content.h"

#include "host/visible_text.h"

#include <string>

// The text in double quotes, so that leading and trailing blanks show.
std::string quotedText(const std::string &text);

// The shortest text that reads back as the same double, as the store writes it: "0.1",
// "1e+300", "-0", "inf", "-inf", "nan".
std::string realText(double value);

// A value as the text output shows it: a text quoted, a number in decimal, true or false.
std::string valueText(const Value &value);

// "IviDmm 4.1 (IVI-C)": name, major.minor version, and the type in parentheses.
std::string publishedApiText(const PublishedApi &api);

// "1 backup", "2 backups": the number and the word for it.
std::string countedText(long long count, const char *one, const char *many);

// A data component's path of names within its module: "Channels/Count".
std::string componentPathText(const std::vector<std::string> &path);

#endif
