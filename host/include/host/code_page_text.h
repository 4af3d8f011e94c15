// Texts for the A functions of Windows: in the process's ANSI code page, and never with a best
// fit, which would put a look-alike in place of a character the code page cannot say (Ł as L)
// and so name another file or module.
#ifndef KESTRUM_CODE_PAGE_TEXT_H
#define KESTRUM_CODE_PAGE_TEXT_H

#include <string>
#include <string_view>
#include <vector>

// Writes `count` UTF-16 units in the ANSI code page without any best fit, into `out` (or only
// counts, when outSize is 0); answers the number of bytes. `exact` tells whether every character
// was said as it is rather than replaced by the code page's default character.
int toAnsiCodePage(const wchar_t *wide, int count, char *out, int outSize, bool &exact);

// The text in the ANSI code page; false when the code page cannot carry it as it is (`text`
// then holds it with the code page's default character in place of what it cannot say).
bool textInAnsiCodePage(std::wstring_view wide, std::string &text);

// The program's arguments in the ANSI code page, in the form main() takes them. The C runtime's
// own conversion of the command line uses best fit, so the tools read it in UTF-16 (wmain) and
// convert it here.
struct CodePageArguments {
    std::vector<std::string> texts;
    std::vector<char *> argv; // pointers into texts, ending with a null pointer
    int firstNotCarried = 0;  // the first argument the code page cannot carry; 0 when none
};

void readArgumentsInCodePage(int argc, wchar_t **wideArgv, CodePageArguments &arguments);

#endif
