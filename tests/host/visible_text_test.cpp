// Texts from outside shown so that they can never make a line of their own or steer the
// terminal, under both rules: for texts in a code page (C0 and DEL only) and for UTF-8 terminals.
#include "host/visible_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Each case gives one input and what it should become under each of the two rules, so one table
// shows where the rules differ: on C1 controls, on the line and paragraph separators, and on bytes
// that start no UTF-8 character.
struct VisibleCase {
    const char *what;
    std::string text;
    // Under this rule only the bytes 0x00 to 0x1f and 0x7f are escaped, as \x and two lowercase
    // hex digits; every other byte, including a lone byte above 0x7f, passes through unchanged.
    std::string inCodePage;   // ControlEscapes::c0AndDelete
    std::string onUtf8Screen; // ControlEscapes::utf8Terminal
};

// Example from the last case: 0xc2 followed by 0x7f starts no character, so the UTF-8 rule escapes
// 0xc2 as a byte and then 0x7f as DEL, giving \xc2\x7f; the code-page rule leaves 0xc2 as it is
// and escapes only DEL.
const VisibleCase visibleCases[] = {
    {"plain text", "acme34 1.0", "acme34 1.0", "acme34 1.0"},
    {"an empty text", "", "", ""},
    {"a Windows path keeps its backslashes", "C:\\IVI\\a\\n.xml", "C:\\IVI\\a\\n.xml",
     "C:\\IVI\\a\\n.xml"},
    {"line breaks and a tab", "a\nb\rc\td", "a\\nb\\rc\\td", "a\\nb\\rc\\td"},
    {"a forged verdict line", "x\r\nDONE\n", "x\\r\\nDONE\\n", "x\\r\\nDONE\\n"},
    {"a terminal command", "\x1b]0;title\x07", "\\x1b]0;title\\x07", "\\x1b]0;title\\x07"},
    {"NUL", std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
    {"the last C0 control and DEL", "\x1f\x7f", "\\x1f\\x7f", "\\x1f\\x7f"},
    {"space and tilde are no controls", " ~", " ~", " ~"},
    {"a letter outside ASCII", "caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},
    {"an emoji", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
    {"no-break space, the first character past the C1 controls", "\xc2\xa0", "\xc2\xa0",
     "\xc2\xa0"},
    {"the first C1 control", "\xc2\x80", "\xc2\x80", "\\u0080"},
    {"CSI, a terminal command in one character",
     "\xc2\x9b"
     "31m",
     "\xc2\x9b"
     "31m",
     "\\u009b31m"},
    {"the last C1 control", "\xc2\x9f", "\xc2\x9f", "\\u009f"},
    {"next line",
     "a\xc2\x85"
     "b",
     "a\xc2\x85"
     "b",
     "a\\u0085b"},
    {"the line separator",
     "a\xe2\x80\xa8"
     "b",
     "a\xe2\x80\xa8"
     "b",
     "a\\u2028b"},
    {"the paragraph separator", "\xe2\x80\xa9", "\xe2\x80\xa9", "\\u2029"},
    {"the character before the line separator", "\xe2\x80\xa7", "\xe2\x80\xa7", "\xe2\x80\xa7"},
    {"a letter of a code page", "caf\xe9", "caf\xe9", "caf\\xe9"},
    {"a byte FF", "\xff", "\xff", "\\xff"},
    {"an overlong slash", "\xc0\xaf", "\xc0\xaf", "\\xc0\\xaf"},
    {"a surrogate", "\xed\xa0\x80", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"a character cut at the end", "ab\xe2\x80", "ab\xe2\x80", "ab\\xe2\\x80"},
    {"a lead byte before a line break", "\xc3\n", "\xc3\\n", "\\xc3\\n"},
    {"a lead byte before DEL", "\xc2\x7f", "\xc2\\x7f", "\\xc2\\x7f"},
};

TEST(VisibleText, EscapesWhatCouldBreakALineOrSteerTheTerminal)
{
    for (const VisibleCase &test : visibleCases) {
        SCOPED_TRACE(test.what);
        // SCOPED_TRACE tags a failure under either rule with the case's description.
        EXPECT_EQ(visibleText(test.text, ControlEscapes::c0AndDelete), test.inCodePage);
        EXPECT_EQ(visibleText(test.text, ControlEscapes::utf8Terminal), test.onUtf8Screen);
    }
}

TEST(VisibleText, TheProgramsOutputOnPosixIsForUtf8Terminals)
{
    EXPECT_EQ(visibleText("\xc2\x9b\xff\n"), "\\u009b\\xff\\n");
}

// A message in a fixed buffer takes what fits of the escaped text and stays a terminated string.
TEST(VisibleText, AMessageTakesWhatFitsAndIsAlwaysTerminated)
{
    // The message holds at most size - 1 characters before its terminator. With size 8 that leaves
    // 7, so the escaped a\nbcdefgh is cut to a\nbcde; with size 4 the escape \x1b is cut to \x1;
    // with size 1 nothing fits.
    const struct {
        std::size_t size;
        std::vector<std::string> appended;
        std::string message;
    } cases[] = {
        {32, {"name=", "a\nb"}, "name=a\\nb"},
        {8, {"a\nbcdefgh"}, "a\\nbcde"},
        {8, {"abcdefg", "\n"}, "abcdefg"},
        {4, {"\x1b"}, "\\x1"},
        {1, {"anything"}, ""},
    };
    for (const auto &test : cases) {
        // One byte more than the capacity, all '#', so that a write past the capacity shows up as
        // a changed guard byte at buffer[size].
        std::vector<char> buffer(test.size + 1, '#');
        // The message starts at length 0; the terminator at buffer[0] makes that empty start a
        // valid string, which the size-1 case expects to stay unchanged.
        MessageText message{buffer.data(), test.size, 0};
        buffer[0] = '\0';
        for (const std::string &text : test.appended)
            appendVisibleText(message, text.data(), text.size());
        EXPECT_EQ(std::string(buffer.data()), test.message);
        // Checking both the terminated text and message.length makes sure the two still agree
        // after the text has been cut.
        EXPECT_EQ(message.length, test.message.size());
        EXPECT_EQ(buffer[test.size], '#') << "written past the buffer of " << test.size;
    }
}

} // namespace
