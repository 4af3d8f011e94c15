// Files that are not well-formed XML, declare another encoding or nest too deep: refused at load
// with the line, column and cause, where pugixml alone would have taken and changed them.
#include "library_fixture.h"

namespace
{

// The root start tag is 20 bytes, so text placed right after it begins at column 21, and columns
// in the cases below count from there.
const std::string root = "<ConfigurationStore>";
const std::string rootEnd = "</ConfigurationStore>";

// One bad file: a label for the trace, the file's bytes, the status expected from the load, and
// the end of the error text.
struct Refused {
    const char *what;
    std::string content;
    IviStatus status;
    const char *error; // after "IviConfig_Deserialize: '<path>' "
};

// Each case rewrites the same bad.xml and loads it into a fresh store, so no case sees another's
// state; SCOPED_TRACE names the failing case.
void expectRefused(const std::vector<Refused> &cases)
{
    TempFolder folder;
    std::string path = folder / "bad.xml";
    for (const Refused &bad : cases) {
        SCOPED_TRACE(bad.what);
        writeFile(path, bad.content);
        Store store = newStore();
        EXPECT_EQ(IviConfig_Deserialize(store.config, path.c_str()), bad.status);
        EXPECT_EQ(lastError(), "IviConfig_Deserialize: '" + path + "' " + bad.error);
        closeStore(store);
    }
}

TEST(WellFormedness, DocumentsThatAreNotWellFormedXmlAreRefused)
{
    const IviStatus malformed = IVICONFIG_ERROR_MALFORMED_XML;
    // Columns are 1-based and point at where the fault is found. With "&foo;" the '&' comes after
    // the root's 20 bytes and the 3-byte "<x>", so it is at column 24. In "']]>' in text" the ']'
    // is at 21, and the error is placed at 23 on the '>'. CDATA after the root starts at column
    // 42, past 20 bytes of root and 21 of end tag.
    expectRefused({
        {"text after the root", root + rootEnd + "\nIllegal data\n", malformed,
         "line 2, column 1: text or markup after the root element"},
        {"an undefined entity", root + "<x>&foo;</x>" + rootEnd, malformed,
         "line 1, column 24: the reference '&foo;' names no entity (a store declares none; XML "
         "has &lt; &gt; &amp; &apos; &quot;)"},
        {"'--' in a comment", root + "<!-- a -- b -->" + rootEnd, malformed,
         "line 1, column 30: not well-formed (invalid token)"},
        {"a comment ending in '--->'", root + "<!-- a --->" + rootEnd, malformed,
         "line 1, column 30: not well-formed (invalid token)"},
        {"a bare '&' in an attribute value", "<ConfigurationStore description=\"A & B\"/>",
         malformed, "line 1, column 37: not well-formed (invalid token)"},
        {"a '<' in an attribute value", "<ConfigurationStore description=\"<foo>\"/>", malformed,
         "line 1, column 34: not well-formed (invalid token)"},
        {"']]>' in text", root + "]]>" + rootEnd, malformed,
         "line 1, column 23: not well-formed (invalid token)"},
        {"&#RE;", root + "&#RE;" + rootEnd, malformed,
         "line 1, column 23: not well-formed (invalid token)"},
        {"&.entity;", root + "&.entity;" + rootEnd, malformed,
         "line 1, column 22: not well-formed (invalid token)"},
        {"'&amp' without its semicolon", root + "&amp" + rootEnd, malformed,
         "line 1, column 25: not well-formed (invalid token)"},
        {"a second XML declaration",
         "<?xml version=\"1.0\"?>\n<?xml version=\"1.0\"?>\n" + root + rootEnd, malformed,
         "line 2, column 1: XML or text declaration not at start of entity"},
        {"a declaration not at the very start", "\n<?xml version=\"1.0\"?>" + root + rootEnd,
         malformed, "line 2, column 1: XML or text declaration not at start of entity"},
        {"<?XML ...?>", "<?XML version=\"1.0\"?>" + root + rootEnd, malformed,
         "line 1, column 6: not well-formed (invalid token)"},
        {"a declaration without a version", "<?xml encoding=\"UTF-8\"?>" + root + rootEnd,
         malformed, "line 1, column 7: XML declaration not well-formed"},
        {"CDATA before the root", "<![CDATA[x]]>" + root + rootEnd, malformed,
         "line 1, column 1: syntax error"},
        {"CDATA after the root", root + rootEnd + "<![CDATA[x]]>", malformed,
         "line 1, column 42: text or markup after the root element"},
        {"attributes without a blank between them", root + "<a b=\"1\"c=\"2\"/>" + rootEnd,
         malformed, "line 1, column 29: not well-formed (invalid token)"},
        {"a name starting with a digit", root + "<1a/>" + rootEnd, malformed,
         "line 1, column 22: not well-formed (invalid token)"},
        {"an attribute twice on an element the store does not know",
         root + "\n<Note a=\"1\" b=\"2\" a=\"3\"/>" + rootEnd, malformed,
         "line 2, column 19: the attribute 'a' appears twice"},
    });
}

// The content a save writes back, so that nothing of the file is dropped or changed.
std::string savedAgain(const std::string &content)
{
    // Loads the content, saves it to a second file and returns that file's bytes, so a test can
    // compare what the save wrote with what was read.
    TempFolder folder;
    writeFile(folder / "in.xml", content);
    Store store = loadStore(folder / "in.xml");
    EXPECT_EQ(IviConfig_Serialize(store.config, (folder / "out.xml").c_str()), IVICONFIG_SUCCESS);
    closeStore(store);
    return readFile(folder / "out.xml");
}

TEST(WellFormedness, WellFormedRaritiesStillLoadAndComeBack)
{
    // On a round trip the declaration's single quotes become double quotes, the blank in
    // "</ConfigurationStore >" is dropped, and the output is indented two spaces per level. The
    // character references &#x41; and &#65; come back as the letter, while &lt; and &amp; stay
    // references.
    EXPECT_EQ(savedAgain("<?xml version='1.0' encoding='utf-8'?>" + root + "<?pi ?><!---->" +
                         "<a>&lt;&#x41;&#65;&amp;</a></ConfigurationStore >"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ConfigurationStore>\n  <?pi ?>\n"
              "  <!---->\n  <a>&lt;AA&amp;</a>\n</ConfigurationStore>\n");
}

// The bytes are checked piece by piece as they are read (1 MiB and more): tokens that run over
// several pieces are read whole all the same.
TEST(WellFormedness, TokensLongerThanAPieceOfTheReadStillLoad)
{
    // 3 << 20 is 3 MiB, so both the comment and the attribute value run across several pieces of
    // the read.
    std::string longText(3 << 20, 'v');
    std::string content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ConfigurationStore>\n"
                          "  <!--" +
                          longText +
                          "-->\n"
                          "  <SoftwareModules>\n"
                          "    <SoftwareModule name=\"m\" description=\"" +
                          longText + "\" />\n  </SoftwareModules>\n</ConfigurationStore>\n";
    EXPECT_EQ(savedAgain(content), content);

    TempFolder folder;
    writeFile(folder / "late.xml", content.substr(0, content.size() - 22) + "</Store>");
    Store store = newStore();
    EXPECT_EQ(IviConfig_Deserialize(store.config, (folder / "late.xml").c_str()),
              IVICONFIG_ERROR_MALFORMED_XML);
    EXPECT_EQ(lastError(), "IviConfig_Deserialize: '" + folder / "late.xml" +
                               "' line 7, column 3: end tag 'Store' does not match the open start "
                               "tag");
    closeStore(store);
}

// Whatever follows: a file of another kind is refused at its first element.
TEST(WellFormedness, AFileOfAnotherKindIsRefusedAtItsRootElement)
{
    // The root element is checked before anything after it, so the undefined &nbsp; and the
    // unclosed <p> are never reached; column 2 is the start of the name "html".
    expectRefused({
        {"a web page", "<html>\n<body>&nbsp;<p></body></html>", IVICONFIG_ERROR_INVALID_STORE,
         "line 1, column 2: the root element is 'html', not 'ConfigurationStore'"},
    });
}

TEST(WellFormedness, ADeclaredEncodingOtherThanUtf8IsRefused)
{
    const IviStatus invalid = IVICONFIG_ERROR_INVALID_STORE;
    // Column 21 is where the encoding attribute begins: "<?xml version=\"1.0\" " takes 20 bytes.
    expectRefused({
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + root + rootEnd,
         invalid,
         "line 1, column 21: the file declares the encoding 'ISO-8859-1'; a store file is "
         "UTF-8, and is read and saved as such"},
        {"US-ASCII, even for ASCII content",
         "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>" + root + rootEnd, invalid,
         "line 1, column 21: the file declares the encoding 'US-ASCII'; a store file is UTF-8, "
         "and is read and saved as such"},
        {"UTF-16 declared over UTF-8 bytes",
         "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + root + rootEnd, invalid,
         "line 1, column 21: the file declares the encoding 'UTF-16'; a store file is UTF-8, "
         "and is read and saved as such"},
    });
}

// The root, SoftwareModules and SoftwareModule are levels 1 to 3, so both loops run from level 4,
// and the result nests exactly `levels` elements deep. For 300 that is 297 <x> elements.
std::string nestedUnknown(int levels)
{
    std::string text = root + "<SoftwareModules><SoftwareModule name=\"m\">";
    for (int level = 4; level <= levels; ++level)
        text += "<x>";
    for (int level = 4; level <= levels; ++level)
        text += "</x>";
    return text + "</SoftwareModule></SoftwareModules>" + rootEnd;
}

// The depth check fails at the first element past the limit, so every depth gives the same column.
// The 62 bytes of the three outer start tags and 297 three-byte "<x>" tags take 953 columns. The
// 298th "<x>", at level 301, starts at 954, with its name at 955.
TEST(WellFormedness, ElementsTheStoreDoesNotKnowNestNoDeeperThan300Levels)
{
    TempFolder folder;
    writeFile(folder / "300.xml", nestedUnknown(300));
    Store store = loadStore(folder / "300.xml");

    // 200,000 levels once crashed the load's clean-up; 10,000 levels saved to 200 MB.
    for (int levels : {301, 10000, 200000}) {
        SCOPED_TRACE(levels);
        writeFile(folder / "deep.xml", nestedUnknown(levels));
        EXPECT_EQ(IviConfig_Deserialize(store.config, (folder / "deep.xml").c_str()),
                  IVICONFIG_ERROR_TOO_DEEP);
        EXPECT_EQ(lastError(), "IviConfig_Deserialize: '" + folder / "deep.xml" +
                                   "' line 1, column 955: elements nest deeper than 300 levels "
                                   "(data components nest at most 256 levels deep)");
    }
    // The store stays the one first loaded from 300.xml, but after the failed loads saving it
    // returns LOAD_FAILED, so a store whose last load failed is not written.
    EXPECT_EQ(IviConfig_Serialize(store.config, (folder / "300.xml").c_str()),
              IVICONFIG_ERROR_LOAD_FAILED);
    closeStore(store);
}

// pugixml parses the file in place: it ends names with zero bytes where a line break may have
// been, turns CR LF and references into single characters and moves text over what they were.
// An error found after that parse is still placed on the file as it was read.
TEST(WellFormedness, ErrorsFoundAfterTheParseArePlacedOnTheFileAsItWasRead)
{
    std::string before = "<?xml version=\"1.0\"?>\r\n<ConfigurationStore\r\n  formatVersion=\"1\">"
                         "<Note\nlang=\"fr\">caf\xC3\xA9 &#10;&#10;&amp;&#x1F600;\r\n\xE2\x82\xAC"
                         "</Note>\r\n<SoftwareModules>" +
                         std::string(100, ' ') + "<SoftwareModule\ndescription=\"a&#10;b\r\nc\"" +
                         " name=\"\xC3\xA9\"/>\n";
    expectRefused({
        {"a second module of the same name, after all of that",
         before + "\t<SoftwareModule name=\"\xC3\xA9\"/></SoftwareModules>" + rootEnd,
         IVICONFIG_ERROR_INVALID_STORE,
         "line 9, column 3: a second software module is named '\xC3\xA9'"},
        {"a bad value far along a long line",
         before + std::string(5000, ' ') + "\xE2\x82\xAC<SoftwareModule name=\"x\"/>" +
             "<SoftwareModule name=\"y\"><DataComponent type=\"Boolean\" name=\"b\" value=\"no\"/>"
             "</SoftwareModule></SoftwareModules>" +
             rootEnd,
         IVICONFIG_ERROR_INVALID_STORE,
         "line 9, column 5092: the data component 'b' has the value 'no', which is not 'true' or "
         "'false'"},
    });
}

} // namespace
