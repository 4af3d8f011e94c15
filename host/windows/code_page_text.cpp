/*
 * Converts UTF-16 text, chiefly command-line arguments, to the process's ANSI code page and
 * reports whether characters were lost. textInAnsiCodePage calls toAnsiCodePage twice, first to
 * measure and then to fill. readArgumentsInCodePage converts each argument, records the first one
 * after argv[0] that did not convert exactly, and builds a null-terminated argv pointing into the
 * converted strings.
 */
#include "host/code_page_text.h"

#include <windows.h>

#include <cwchar>

int toAnsiCodePage(const wchar_t *wide, int count, char *out, int outSize, bool &exact)
{
    exact = true;
    if (count == 0)
        return 0;
    if (GetACP() == CP_UTF8) {
        // UTF-8 says every character but a lone surrogate; it takes no best-fit flag.
        int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, count, out, outSize,
                                         nullptr, nullptr);
        if (length > 0)
            return length;
        exact = false;
        return WideCharToMultiByte(CP_UTF8, 0, wide, count, out, outSize, nullptr, nullptr);
    }
    BOOL usedDefault = FALSE;
    int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, count, out, outSize,
                                     nullptr, &usedDefault);
    // WC_NO_BEST_FIT_CHARS turns an unmappable character into the default character instead of a
    // lookalike, and usedDefault reports that.
    exact = !usedDefault;
    return length;
}

bool textInAnsiCodePage(std::wstring_view wide, std::string &text)
{
    text.clear();
    auto count = static_cast<int>(wide.size());
    bool exact = true;
    int length = toAnsiCodePage(wide.data(), count, nullptr, 0, exact);
    // Empty input counts as exact; a failed measure with nonempty input counts as not carried.
    if (length <= 0)
        return count == 0;
    text.assign(static_cast<std::size_t>(length), '\0');
    // The filling call sets `exact` again, replacing the measuring call's value.
    toAnsiCodePage(wide.data(), count, text.data(), length, exact);
    return exact;
}

void readArgumentsInCodePage(int argc, wchar_t **wideArgv, CodePageArguments &arguments)
{
    arguments.texts.assign(static_cast<std::size_t>(argc), std::string());
    arguments.firstNotCarried = 0;
    for (int i = 0; i < argc; ++i) {
        bool carried =
            textInAnsiCodePage(wideArgv[i], arguments.texts[static_cast<std::size_t>(i)]);
        // firstNotCarried stays 0 when every argument after argv[0] converted exactly; argv[0]
        // itself is never recorded.
        if (!carried && arguments.firstNotCarried == 0 && i > 0)
            arguments.firstNotCarried = i;
    }
    // argv is built only once texts holds every string, since its pointers refer into those
    // strings.
    arguments.argv.clear();
    for (std::string &text : arguments.texts)
        arguments.argv.push_back(text.data());
    arguments.argv.push_back(nullptr);
}
