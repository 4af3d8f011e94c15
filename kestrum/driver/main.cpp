#include "compat/win32_api.h"
#include "driver/run_sequence.h"

#if defined(_WIN32)
#include "host/code_page_text.h"

// Built with -municode: the command line comes in UTF-16, as Windows holds it, so that an
// argument the station's code page cannot carry is refused instead of best-fit converted.
int wmain(int argc, wchar_t **wideArgv)
{
    CodePageArguments arguments;
    readArgumentsInCodePage(argc, wideArgv, arguments);
    return runKestrum(argc, arguments.argv.data(), arguments.firstNotCarried);
}
#else
int main(int argc, char **argv)
{
    ignoreBrokenPipes();
    return runKestrum(argc, argv);
}
#endif
