// What a store file holds that the library does not show, read and compared in process: each
// piece is found at its place, by identity, and told apart from layout.
#include "other_content.h"
#include "scratch.h"

#include <sstream>

namespace
{

std::string demoStore()
{
    // Read in binary so that the demo store's bytes, line endings included, reach the tests
    // unchanged.
    std::ifstream file(KESTRUM_DEMO_MASTER_STORE, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Replaces only the first occurrence of from. A missing from fails the test through EXPECT_NE, yet
// the text is returned unchanged so the test goes on. Example: replacing "\n" in spaced changes
// only its first line break.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

class OtherContentTest : public ScratchFolderTest
{
  protected:
    // Writes the two texts to a.xml and b.xml in the scratch folder and compares them; failedSide,
    // 'a' or 'b', names the side that could not be read, for the failure message.
    StoreDiff compare(const std::string &a, const std::string &b)
    {
        StoreDiff diff;
        std::string error;
        char failedSide = 0;
        EXPECT_TRUE(diffOtherContent(write("a.xml", a), write("b.xml", b), diff, error, failedSide))
            << failedSide << ": " << error;
        return diff;
    }
};

TEST_F(OtherContentTest, LayoutIsNoDifference)
{
    std::string store = demoStore();
    std::string spaced = replaced(store, "<PublishedAPIs>", "<PublishedAPIs>\n\n   ");
    // Blank lines added after <PublishedAPIs> and one CRLF in place of the first newline must
    // count as layout only.
    EXPECT_TRUE(compare(store, replaced(spaced, "\n", "\r\n")).otherContent.empty());
}

TEST_F(OtherContentTest, AnUnknownAttributeIsFoundAtItsModule)
{
    std::string store = demoStore();
    // Putting unit="V" before name gives module acme34 an attribute on side b only; side a reports
    // ValueKind::none for it.
    StoreDiff diff = compare(store, replaced(store, R"(<SoftwareModule name="acme34")",
                                             R"(<SoftwareModule unit="V" name="acme34")"));
    ASSERT_EQ(diff.otherContent.size(), 1u);
    const OtherContentChange &change = diff.otherContent[0];
    EXPECT_EQ(change.place.kind, OtherPlaceKind::module);
    EXPECT_EQ(change.place.module, "acme34");
    EXPECT_EQ(change.what, "attribute 'unit'");
    EXPECT_EQ(change.a.kind, ValueKind::none);
    EXPECT_EQ(change.b.text, "V");
}

TEST_F(OtherContentTest, TheXmlDeclarationIsContent)
{
    std::string store = demoStore();
    StoreDiff diff =
        compare(store, replaced(store, R"(<?xml version="1.0")", R"(<?xml version="1.1")"));
    ASSERT_EQ(diff.otherContent.size(), 1u);
    EXPECT_EQ(diff.otherContent[0].place.kind, OtherPlaceKind::store);
    EXPECT_EQ(diff.otherContent[0].a.text, "1.0");
    EXPECT_EQ(diff.otherContent[0].b.text, "1.1");
}

TEST_F(OtherContentTest, AFileThatCannotBeReadIsNamed)
{
    StoreDiff diff;
    std::string error;
    char failedSide = 0;
    // Only side b is missing, so failedSide must be 'b' and error must carry a message.
    EXPECT_FALSE(diffOtherContent(write("a.xml", demoStore()), (folder / "missing.xml").string(),
                                  diff, error, failedSide));
    EXPECT_EQ(failedSide, 'b');
    EXPECT_FALSE(error.empty());
}

} // namespace
