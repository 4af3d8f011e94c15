// UTF-8 as every reader of a text takes it: what is a character, and what is none.
#include "host/utf8_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace
{

struct Utf8Case {
    const char *what;
    std::string bytes;  // the bytes left, and no more: the decoder must not read past them
    std::size_t length; // of the character they start; 0 when they start none
    std::uint32_t codePoint;
};

const Utf8Case utf8Cases[] = {
    {"ASCII", "A", 1, 0x41},
    {"NUL", std::string(1, '\0'), 1, 0},
    {"the first two-byte character", "\xc2\x80", 2, 0x80},
    {"a two-byte character before more text", "\xc3\xa9xyz", 2, 0xe9},
    {"the last two-byte character", "\xdf\xbf", 2, 0x7ff},
    {"the first three-byte character", "\xe0\xa0\x80", 3, 0x800},
    {"the last character before the surrogates", "\xed\x9f\xbf", 3, 0xd7ff},
    {"the first character after the surrogates", "\xee\x80\x80", 3, 0xe000},
    {"the line separator", "\xe2\x80\xa8", 3, 0x2028},
    {"the last three-byte character", "\xef\xbf\xbf", 3, 0xffff},
    {"the first four-byte character", "\xf0\x90\x80\x80", 4, 0x10000},
    {"an emoji", "\xf0\x9f\x98\x80", 4, 0x1f600},
    {"U+10FFFF", "\xf4\x8f\xbf\xbf", 4, 0x10ffff},
    // Overlong forms: a character written with more bytes than it needs.
    {"overlong NUL", "\xc0\x80", 0, 0},
    {"overlong slash", "\xc0\xaf", 0, 0},
    {"overlong U+007F", "\xc1\xbf", 0, 0},
    {"overlong three-byte slash", "\xe0\x80\xaf", 0, 0},
    {"overlong U+07FF", "\xe0\x9f\xbf", 0, 0},
    {"overlong four-byte slash", "\xf0\x80\x80\xaf", 0, 0},
    {"overlong U+FFFF", "\xf0\x8f\xbf\xbf", 0, 0},
    // Surrogates, which UTF-8 never carries.
    {"the first high surrogate", "\xed\xa0\x80", 0, 0},
    {"the last low surrogate", "\xed\xbf\xbf", 0, 0},
    {"a surrogate pair written as two characters", "\xed\xa0\xbd\xed\xb8\x80", 0, 0},
    // Past U+10FFFF.
    {"U+110000", "\xf4\x90\x80\x80", 0, 0},
    {"a lead byte F5", "\xf5\x80\x80\x80", 0, 0},
    {"a lead byte F8 (five bytes)", "\xf8\x88\x80\x80\x80", 0, 0},
    {"a byte FE", "\xfe", 0, 0},
    {"a byte FF", "\xff", 0, 0},
    // Truncated: the text ends within the character.
    {"a two-byte character without its end", "\xc3", 0, 0},
    {"a three-byte character without its end", "\xe2\x82", 0, 0},
    {"a four-byte character without its end", "\xf0\x9f\x98", 0, 0},
    // Broken: a byte that cannot follow.
    {"a continuation byte alone", "\x80", 0, 0},
    {"the last continuation byte alone", "\xbf", 0, 0},
    {"ASCII after a lead byte", "\xc3\x41", 0, 0},
    {"ASCII within a three-byte character", "\xe2\x82\x41", 0, 0},
    {"a lead byte within a four-byte character", "\xf0\x9f\xc3\xa9", 0, 0},
};

TEST(Utf8Text, DecodesEachCharacterAndRefusesWhatIsNone)
{
    for (const Utf8Case &test : utf8Cases) {
        SCOPED_TRACE(test.what);
        // A copy of exactly the bytes left, so that a read past them is a sanitizer's report.
        auto left = std::make_unique<char[]>(test.bytes.size());
        test.bytes.copy(left.get(), test.bytes.size());
        std::uint32_t codePoint = 0xdeadbeef;
        EXPECT_EQ(decodeUtf8Character(left.get(), test.bytes.size(), codePoint), test.length);
        if (test.length != 0) {
            EXPECT_EQ(codePoint, test.codePoint);
        }
        bool oneCharacter = test.length == test.bytes.size();
        if (oneCharacter || test.length == 0) {
            EXPECT_EQ(isUtf8Text(left.get(), test.bytes.size()), oneCharacter);
        }
    }
}

TEST(Utf8Text, ATextIsUtf8OnlyWhenEveryCharacterIs)
{
    const struct {
        std::string text;
        bool utf8;
    } cases[] = {
        {"", true},
        {"C:\\IVI\\store.xml", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
        {"caf\xe9", false},             // Windows-1252
        {"\xc3\xa9\xc3", false},        // cut within the last character
        {"ok\xed\xa0\x80ok", false},    // a surrogate within
        {std::string("a\0b", 3), true}, // NUL is a character
    };
    for (const auto &test : cases) {
        EXPECT_EQ(isUtf8Text(test.text.data(), test.text.size()), test.utf8) << test.text;
    }
}

} // namespace
