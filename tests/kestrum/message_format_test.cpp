// The formatting of the tool's log messages: as printf's for every message whose texts hold no
// control character, whatever conversion a new message uses; and no text, whatever its bytes,
// can put a control character into a message.
#include "driver/message_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <random>
#include <string>

namespace
{

// Every call writes into a stack buffer of this size; the size passed to formatMessage or
// vsnprintf may be smaller, to test cutting, but never larger.
constexpr std::size_t bufferSize = 2048;

// Runs formatMessage on the same va_list arguments that printed hands to vsnprintf, so the two
// results can be compared byte for byte.
std::string formatted(std::size_t size, const char *format, ...)
{
    char buffer[bufferSize];
    va_list arguments;
    va_start(arguments, format);
    formatMessage(buffer, size, format, arguments);
    va_end(arguments);
    return buffer;
}

std::string printed(std::size_t size, const char *format, ...)
{
    char buffer[bufferSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return buffer;
}

// Evaluates the same format and arguments twice, once through each function, so the arguments must
// have no side effects.
#define EXPECT_AS_PRINTF(...)                                                                      \
    EXPECT_EQ(formatted(bufferSize, __VA_ARGS__), printed(bufferSize, __VA_ARGS__))

TEST(MessageFormatTest, WritesWhatPrintfWritesWhenNoTextHoldsAControlCharacter)
{
    EXPECT_AS_PRINTF("");
    EXPECT_AS_PRINTF("\n\nDONE\n");
    EXPECT_AS_PRINTF("100%% of %s%%", "C:\\IVI\\new\\x1b.xml");
    EXPECT_AS_PRINTF("- Version: %d.%d\n", 4, 1);
    EXPECT_AS_PRINTF("%d|%5d|%-5d|%+d|% d|%05d|%i", INT_MIN, 42, 42, 42, 42, -42, INT_MAX);
    // A negative width read through * left-justifies, as -7 does here, and a negative precision
    // counts as none, so the last conversion prints 5 with no padding.
    EXPECT_AS_PRINTF("%*d|%*d|%-*d|%.*d|%.*d", 7, 1, -7, 2, 4, 3, 3, 4, -1, 5);
    // The values 300 and 70000 do not fit %hhd and %hd, so this checks that formatMessage narrows
    // them just as printf does.
    EXPECT_AS_PRINTF("%hhd|%hd|%ld|%lld|%jd|%zd|%td", 300, 70000, LONG_MIN, LLONG_MIN, INTMAX_MIN,
                     static_cast<std::ptrdiff_t>(-5), static_cast<std::ptrdiff_t>(-6));
    EXPECT_AS_PRINTF("%u|%o|%#o|%x|%X|%#x|%08x|%hhu|%hu|%lu|%llu|%ju|%zu|%tu", UINT_MAX, 8u, 8u,
                     255u, 255u, 255u, 0xBFFA1205u, 300, 70000, ULONG_MAX, ULLONG_MAX, UINTMAX_MAX,
                     SIZE_MAX, static_cast<std::ptrdiff_t>(7));
    EXPECT_AS_PRINTF("%lf|%f|%.0f|%10.3f|%-10.1e|%E|%g|%G|%a|%A|%Lf", 10.5, -0.015, 2.5, 3.14159,
                     1e300, 1e-300, 1e-5, 1e20, 1.0, 0.5, 1.5L);
    // Infinities and NaN take printf's own spelling, whatever it is on the platform.
    EXPECT_AS_PRINTF("%f|%f|%f", HUGE_VAL, -HUGE_VAL, NAN);
    EXPECT_AS_PRINTF("%s|%10s|%-10s|%.3s|%*s|%.*s|%c|%3c", "acme34", "acme34", "acme34", "acme34",
                     8, "a", 2, "abc", 'x', 'y');
    EXPECT_AS_PRINTF("- Name: %s\n", "\xc2\xb5"
                                     "A \xe6\xb8\xac\xe5\xae\x9a \xf0\x9f\x98\x80");
    // A null %s must match whatever the platform's vsnprintf prints for it.
    EXPECT_AS_PRINTF("%s", static_cast<const char *>(nullptr));
    EXPECT_AS_PRINTF("%p", static_cast<void *>(nullptr));
}

TEST(MessageFormatTest, AMessageLongerThanTheBufferIsCutAsPrintfCutsIt)
{
    std::string longText(3000, 'a');
    // A size of 1 leaves only the terminator, so both results are empty. A size of 8 keeps 7
    // characters, "[aaaaaa".
    for (std::size_t size : {1, 2, 8, 100, 2048})
        EXPECT_EQ(formatted(size, "[%s] %d", longText.c_str(), 12345),
                  printed(size, "[%s] %d", longText.c_str(), 12345));
}

TEST(MessageFormatTest, TextsShowControlCharactersAndTheFormatKeepsItsOwn)
{
    // A control character inside an argument is shown escaped, while the newline written in the
    // format itself stays a real newline.
    EXPECT_EQ(formatted(bufferSize, "%s\n", "a\nb"), "a\\nb\n");
    // Width and justification count the escaped text: "\r" becomes the 3-character "\\r", padded
    // to 5 on the left.
    EXPECT_EQ(formatted(bufferSize, "[%5s|%-4s|%c|%c]\n", "\r", "\t", '\x1b', '\0'),
              "[    \\r|\\t   |\\x1b|\\x00]\n");
    EXPECT_EQ(formatted(bufferSize, "%.2s", "\n\n\n"), "\\n\\n");
    // An escape that does not fit whole is cut like any other text.
    EXPECT_EQ(formatted(6, "ab%s", "\x1b"), "ab\\x1");
}

// A conversion too long to hold whole is written without its flags, width and precision, and
// the conversions after it still get their own arguments.
TEST(MessageFormatTest, AConversionTooLongToHoldStillTakesItsArgument)
{
    std::string zeros(60, '0');
    // The 60 zeros make the first and fourth conversions too long. The first still takes 42 and
    // prints it unpadded. The fourth still takes 9, 2 and 1.5 and prints "1.500000" without its
    // width or precision, which leaves "last" for the final %s.
    EXPECT_EQ(formatted(bufferSize, ("%" + zeros + "5d|%s|%*d|%" + zeros + "*.*f|%s").c_str(), 42,
                        "next", 3, 7, 9, 2, 1.5, "last"),
              "42|next|  7|1.500000|last");
}

TEST(MessageFormatTest, APercentNStoresNothing)
{
    int stored = -1;
    // %n writes no output and must leave the int it points to at -1.
    EXPECT_EQ(formatted(bufferSize, "ab%ncd", &stored), "abcd");
    EXPECT_EQ(stored, -1);
}

bool isUtf8WithoutControls(const std::string &text, std::string &why)
{
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        // Rejects C0 controls and DEL before anything else, since mbrtowc would happily decode
        // them.
        if (byte < 0x20 || byte == 0x7f) {
            why = "a control byte at " + std::to_string(i);
            return false;
        }
        // The byte length the lead byte claims. A stray continuation byte claims 2, and mbrtowc
        // then fails to decode it.
        std::size_t length = byte < 0x80 ? 1 : byte < 0xe0 ? 2 : byte < 0xf0 ? 3 : 4;
        std::mbstate_t state{};
        wchar_t character = 0;
        std::size_t read = std::mbrtowc(&character, text.data() + i, text.size() - i, &state);
        // mbrtowc returns a decoded length, or (size_t)-1 or -2 on a bad or cut sequence, so any
        // result other than the claimed length rejects the text.
        if (byte >= 0x80 && (read != length || read > 4)) {
            why = "no UTF-8 character at " + std::to_string(i);
            return false;
        }
        auto codePoint = static_cast<std::uint32_t>(character);
        // A well-formed character can still be a C1 control or U+2028/U+2029, which could break a
        // line in some viewers, so those are rejected too.
        if ((codePoint >= 0x80 && codePoint <= 0x9f) || codePoint == 0x2028 ||
            codePoint == 0x2029) {
            why = "a C1 control or separator at " + std::to_string(i);
            return false;
        }
        i += length;
    }
    return true;
}

// Texts of random bytes, biased towards the bytes that matter: whatever they hold, the message
// is valid UTF-8 without a control character, C1 control or line separator (off Windows).
TEST(MessageFormatTest, NoTextCanPutAControlCharacterIntoAMessage)
{
    // mbrtowc decodes UTF-8 only under a UTF-8 LC_CTYPE; it is set back to "C" at the end.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    const unsigned char interesting[] = {0x00, 0x07, 0x0a, 0x0d, 0x1b, 0x7f, 0x80, 0x85,
                                         0x9b, 0x9f, 0xa8, 0xa9, 0xbf, 0xc0, 0xc2, 0xe2,
                                         0xed, 0xf0, 0xf4, 0xff, '\\', 'n',  '%',  's'};
    // A fixed seed makes every run test the same 20000 texts, so a failure can be reproduced.
    std::mt19937 random(20261212);
    for (int round = 0; round < 20000; ++round) {
        // Texts of 0 to 11 bytes.
        std::string text(random() % 12, '\0');
        for (char &c : text)
            c = static_cast<char>(random() % 2 ? interesting[random() % sizeof interesting]
                                               : random() % 256);
        // The text is cut at its first NUL, since c_str would end the argument there anyway, and
        // the failure message then shows what formatMessage actually got.
        text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
        std::string message = formatted(bufferSize, "[%s]", text.c_str());
        std::string why;
        ASSERT_TRUE(isUtf8WithoutControls(message, why))
            << why << " of " << testing::PrintToString(message) << " for "
            << testing::PrintToString(text);
    }
    std::setlocale(LC_CTYPE, "C");
}

} // namespace
