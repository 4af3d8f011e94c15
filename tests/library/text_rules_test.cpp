// Texts: buffer sizes, values that do not fit, texts XML cannot carry, and the error text.
#include "library_fixture.h"

#include <cstring>

namespace
{

// The property every test in this file sets and reads back; text rules are tried on it and on
// module names.
constexpr IviInt32 description = IVICONFIG_VAL_CONFIG_COMPONENT_DESCRIPTION;

// Creates a module named "m" and sets its description; a refused value is recorded as a test
// failure, but the module is still returned so the caller can go on.
IviHandle moduleWithDescription(const Store &store, const std::string &text)
{
    IviHandle module = createModule(store, "m");
    EXPECT_EQ(IviConfig_SetSoftwareModulePropertyViString(module, description, text.c_str()),
              IVICONFIG_SUCCESS);
    return module;
}

// The size given counts the terminating zero, so a 254-byte value needs 255. At 255 the call
// succeeds and leaves the byte at index 255 alone. At 254 it fails with VALUE_TOO_LONG but still
// writes a cut, zero-ended prefix: 253 bytes of text, then the zero at index 253.
TEST(TextBuffer, SizeCountsTheTerminatingZero)
{
    Store store = newStore();
    IviHandle module = moduleWithDescription(store, std::string(254, 'a'));
    char buffer[300];
    // The '#' fill shows exactly which bytes each call wrote.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(IviConfig_GetSoftwareModulePropertyViString(module, description, 255, buffer),
              IVICONFIG_SUCCESS);
    EXPECT_EQ(std::string(buffer), std::string(254, 'a'));
    EXPECT_EQ(buffer[255], '#'); // nothing past the size given

    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(IviConfig_GetSoftwareModulePropertyViString(module, description, 254, buffer),
              IVICONFIG_ERROR_VALUE_TOO_LONG);
    EXPECT_EQ(std::string(buffer), std::string(253, 'a'));
    EXPECT_EQ(buffer[254], '#');
    EXPECT_EQ(lastError(), "IviConfig_GetSoftwareModulePropertyViString: the description is 254 "
                           "bytes long and does not fit a buffer of 254 bytes (255 needed)");
    closeStore(store);
}

// A size of n leaves room for n - 1 bytes of text, and the cut backs up to the end of the last
// whole character. For size 6 there are 5 bytes of room: 'a' and 'é' take 3, and the 3-byte euro
// sign would need 6, so only "aé" is kept. Size 7 gives 6 bytes, exactly enough for the euro sign.
// Size 10 gives 9, one byte short of the 4-byte emoji. Size 11 takes all 10 bytes and succeeds.
TEST(TextBuffer, TooLongValueIsCutAtACharacterBoundary)
{
    Store store = newStore();
    // "aé€😀": 1 + 2 + 3 + 4 bytes.
    IviHandle module = moduleWithDescription(store, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    struct Case {
        IviInt32 size;
        const char *prefix;
    } cases[] = {
        {1, ""},
        {2, "a"},
        {3, "a"},
        {4, "a\xC3\xA9"},
        {6, "a\xC3\xA9"},
        {7, "a\xC3\xA9\xE2\x82\xAC"},
        {10, "a\xC3\xA9\xE2\x82\xAC"},
    };
    for (const Case &c : cases) {
        // 16 bytes is more than the largest size tried, 11.
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(IviConfig_GetSoftwareModulePropertyViString(module, description, c.size, buffer),
                  IVICONFIG_ERROR_VALUE_TOO_LONG)
            << c.size;
        EXPECT_STREQ(buffer, c.prefix) << c.size;
    }
    char buffer[16];
    EXPECT_EQ(IviConfig_GetSoftwareModulePropertyViString(module, description, 11, buffer),
              IVICONFIG_SUCCESS);
    closeStore(store);
}

// A size of zero or less fails as INVALID_ARGUMENT before anything is written, so "keep" survives
// both calls. A null buffer fails as NULL_POINTER even with a positive size.
TEST(TextBuffer, NonPositiveSizeOrNullBufferWritesNothing)
{
    Store store = newStore();
    IviHandle module = moduleWithDescription(store, "text");
    char buffer[8] = "keep";
    EXPECT_EQ(IviConfig_GetSoftwareModulePropertyViString(module, description, 0, buffer),
              IVICONFIG_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(IviConfig_GetSoftwareModulePropertyViString(module, description, -5, buffer),
              IVICONFIG_ERROR_INVALID_ARGUMENT);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(IviConfig_GetSoftwareModulePropertyViString(module, description, 8, nullptr),
              IVICONFIG_ERROR_NULL_POINTER);
    closeStore(store);
}

TEST(TextRules, TextsXmlCannotCarryAreRefused)
{
    Store store = newStore();
    IviHandle module = moduleWithDescription(store, "before");
    // Each entry is refused both as a property value and as a new module's name, and each refused
    // set leaves the earlier value in place.
    const char *refused[] = {
        "bell\x07",     "nul-like \x01",    "escape \x1B",  "\xC3", "\xC0\xAF",
        "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xEF\xBF\xBE", "\xFF",
    };
    for (const char *text : refused) {
        EXPECT_EQ(IviConfig_SetSoftwareModulePropertyViString(module, description, text),
                  IVICONFIG_ERROR_INVALID_ARGUMENT)
            << text;
        IviHandle out = 0;
        EXPECT_EQ(IviConfig_CreateSoftwareModule(store.modules, text, &out),
                  IVICONFIG_ERROR_INVALID_ARGUMENT);
    }
    EXPECT_EQ(moduleText(module, description), "before");
    // Tab, CR and LF are the only control characters below U+0020 that XML allows, so this value
    // is taken.
    EXPECT_EQ(IviConfig_SetSoftwareModulePropertyViString(module, description, "tab\tcr\rlf\n"),
              IVICONFIG_SUCCESS);
    EXPECT_EQ(IviConfig_SetSoftwareModulePropertyViString(module, description, "x\x07"),
              IVICONFIG_ERROR_INVALID_ARGUMENT);
    // The error text names the code point and the zero-based byte offset: in "x\x07" the bell is
    // at byte 1.
    EXPECT_EQ(lastError(), "IviConfig_SetSoftwareModulePropertyViString: the description holds "
                           "the character U+0007, which XML cannot carry (at byte 1)");
    EXPECT_EQ(IviConfig_SetSoftwareModulePropertyViString(module, description, nullptr),
              IVICONFIG_ERROR_NULL_POINTER);
    // Neither the refused text nor the null pointer replaced the last accepted value.
    EXPECT_EQ(moduleText(module, description), "tab\tcr\rlf\n");
    closeStore(store);
}

// 200 euro signs make a 600-byte name. The fixed start of the text is 65 bytes and the closing
// "...'" is 4, so at most 185 bytes of the name fit in 254. Whole 3-byte characters allow at most
// 183, giving a 252-byte text. The lower bound of 250 checks that the cut uses nearly all of the
// room, and the multiple-of-3 check shows no character is split.
TEST(ErrorText, StaysWithin254BytesAndCutsUserDataAtACharacterBoundary)
{
    Store store = newStore();
    std::string longName;
    for (int i = 0; i < 200; ++i)
        longName += "\xE2\x82\xAC"; // 600 bytes
    IviHandle out = 0;
    EXPECT_EQ(IviConfig_GetSoftwareModuleItemByName(store.modules, longName.c_str(), &out),
              IVICONFIG_ERROR_NOT_FOUND);
    char text[400];
    // 400 bytes is more than the text can be, so this read is never cut.
    ASSERT_EQ(IviConfig_GetError(sizeof text, text), IVICONFIG_SUCCESS);
    std::string error = text;
    EXPECT_LE(error.size(), 254u);
    const std::string start = "IviConfig_GetSoftwareModuleItemByName: no software module named '";
    ASSERT_EQ(error.substr(0, start.size()), start);
    std::string shown = error.substr(start.size());
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 4), "...'");
    std::string kept = shown.substr(0, shown.size() - 4);
    EXPECT_EQ(kept.size() % 3, 0u);
    EXPECT_EQ(longName.substr(0, kept.size()), kept);
    EXPECT_GE(error.size(), 250u);
    closeStore(store);
}

// An error text is always one line: the user data it quotes shows its control characters as
// escapes, and keeps its backslashes.
TEST(ErrorText, QuotedUserDataShowsItsControlCharactersAsEscapes)
{
    Store store = newStore();
    IviHandle out = 0;
    // Line breaks and CR are shown as \n and \r, and other control bytes as \x followed by two
    // lowercase hex digits. The backslash in "C:\new" comes through as a single backslash, so the
    // result stays on one line.
    EXPECT_EQ(IviConfig_GetSoftwareModuleItemByName(store.modules,
                                                    "a\n\nDONE\r\n\x1b[2J\x7f\x01 C:\\new", &out),
              IVICONFIG_ERROR_NOT_FOUND);
    EXPECT_EQ(lastError(), "IviConfig_GetSoftwareModuleItemByName: no software module named "
                           "'a\\n\\nDONE\\r\\n\\x1b[2J\\x7f\\x01 C:\\new'");

    TempFolder folder;
    // A file path is quoted under the same rule, followed by the system's text for the open error.
    std::string missing = folder / "x\nDONE\n.xml";
    EXPECT_EQ(IviConfig_Deserialize(store.config, missing.c_str()), IVICONFIG_ERROR_FILE_READ);
    EXPECT_EQ(lastError(), "IviConfig_Deserialize: cannot open '" + folder.path +
                               "/x\\nDONE\\n.xml': No such file or directory");

    // Escapes take room too: the text stays within 254 bytes.
    std::string escapes(300, '\x1b');
    // Each of the 300 escape bytes grows to 4 characters. Even so, the text is cut to 254 bytes,
    // and no raw escape byte is left in it.
    EXPECT_EQ(IviConfig_GetSoftwareModuleItemByName(store.modules, escapes.c_str(), &out),
              IVICONFIG_ERROR_NOT_FOUND);
    std::string error = lastError();
    EXPECT_LE(error.size(), 254u);
    EXPECT_EQ(error.find('\x1b'), std::string::npos) << error;
    EXPECT_NE(error.find("'\\x1b\\x1b"), std::string::npos) << error;
    closeStore(store);
}

// Reading the text follows the same buffer rules as a property: a 10-byte buffer gets the first 9
// bytes and VALUE_TOO_LONG. A zero size and a null buffer are refused, and none of these failed
// reads replaces the stored text.
TEST(ErrorText, ReadingItFollowsTheBufferRulesAndKeepsIt)
{
    Store store = newStore();
    IviHandle out = 0;
    EXPECT_EQ(IviConfig_GetSoftwareModuleItemByName(store.modules, "nothing", &out),
              IVICONFIG_ERROR_NOT_FOUND);
    const std::string expected =
        "IviConfig_GetSoftwareModuleItemByName: no software module named 'nothing'";
    char small[10];
    EXPECT_EQ(IviConfig_GetError(sizeof small, small), IVICONFIG_ERROR_VALUE_TOO_LONG);
    EXPECT_EQ(std::string(small), expected.substr(0, 9));
    EXPECT_EQ(IviConfig_GetError(0, small), IVICONFIG_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(IviConfig_GetError(10, nullptr), IVICONFIG_ERROR_NULL_POINTER);
    EXPECT_EQ(lastError(), expected);

    // A successful call leaves the last failure's text in place.
    EXPECT_NE(createModule(store, "fine"), 0u);
    EXPECT_EQ(lastError(), expected);
    closeStore(store);
}

} // namespace
