// Files that do not load: the status, the whole error text with line and column, and that
// nothing of them is half-loaded.
#include "library_fixture.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// One refused file: its content, the status Deserialize must return, and the error text that
// follows the quoted path.
struct BadFile {
    const char *content;
    IviStatus status;
    const char *error; // after "IviConfig_Deserialize: '<path>' "
};

// Columns count from 1 and point at the offending spot; in the first case, the third line "
// </Modules>" has its 'M' at column 5. Statuses are listed for each case rather than derived: a
// raw U+0001 is INVALID_STORE, while a reference '&#1;' is MALFORMED_XML. The expected text for
// the duplicated module name shows its newline, carriage return and tab escaped as \n, \r and \t.
const BadFile badFiles[] = {
    {"<ConfigurationStore>\n  <SoftwareModules>\n  </Modules>\n</ConfigurationStore>\n",
     IVICONFIG_ERROR_MALFORMED_XML,
     "line 3, column 5: end tag 'Modules' does not match the open start tag"},
    {"<ConfigurationStore>\n  <SoftwareModules>\n", IVICONFIG_ERROR_MALFORMED_XML,
     "line 2, column 20: the file ends before every element is closed"},
    {"", IVICONFIG_ERROR_MALFORMED_XML, "line 1, column 1: no root element"},
    {"<ConfigurationStore a=\"1\" a=\"2\"/>", IVICONFIG_ERROR_MALFORMED_XML,
     "line 1, column 27: the attribute 'a' appears twice"},
    {"<ConfigurationStore>\n<x y=1/></ConfigurationStore>", IVICONFIG_ERROR_MALFORMED_XML,
     "line 2, column 6: not well-formed (invalid token)"},
    {"<?xml version=\"1.0\"?>\n<!DOCTYPE s [<!ENTITY e \"boom\">]>\n<ConfigurationStore/>",
     IVICONFIG_ERROR_INVALID_STORE,
     "line 2, column 11: document type declarations are not allowed"},
    {"<Store/>", IVICONFIG_ERROR_INVALID_STORE,
     "line 1, column 2: the root element is 'Store', not 'ConfigurationStore'"},
    {"<ConfigurationStore/>\n<ConfigurationStore/>", IVICONFIG_ERROR_INVALID_STORE,
     "line 2, column 2: a second root element"},
    {"<ConfigurationStore><SoftwareModules>\n<SoftwareModule name=\"m\" description=\"a&#xFFFF;\"/>"
     "\n</SoftwareModules></ConfigurationStore>",
     IVICONFIG_ERROR_MALFORMED_XML,
     "line 2, column 40: the reference '&#xFFFF;' names a character that XML cannot carry"},
    {"<ConfigurationStore><SoftwareModules><SoftwareModule name=\"m\">\n"
     "  <DataComponent name=\"s\" type=\"String\" value=\"&#1;\"/>\n"
     "</SoftwareModule></SoftwareModules></ConfigurationStore>",
     IVICONFIG_ERROR_MALFORMED_XML,
     "line 2, column 48: the reference '&#1;' names a character that XML cannot carry"},
    {"<ConfigurationStore>\n  <Note>x&#55296;</Note>\n</ConfigurationStore>",
     IVICONFIG_ERROR_MALFORMED_XML,
     "line 2, column 10: the reference '&#55296;' names a character that XML cannot carry"},
    {"<ConfigurationStore>\n  <Note>&#2147483647710;</Note>\n</ConfigurationStore>",
     IVICONFIG_ERROR_MALFORMED_XML,
     "line 2, column 9: the reference '&#2147483647710;' names a character that XML cannot carry"},
    {"<ConfigurationStore formatVersion=\"2\"/>", IVICONFIG_ERROR_INVALID_STORE,
     "line 1, column 21: the format version '2' is not supported"},
    {"<ConfigurationStore><SoftwareModules>\n <SoftwareModule name=\"a\"/>\n"
     " <SoftwareModule name=\"a\"/>\n</SoftwareModules></ConfigurationStore>",
     IVICONFIG_ERROR_INVALID_STORE, "line 3, column 3: a second software module is named 'a'"},
    {"<ConfigurationStore><SoftwareModules>\n <SoftwareModule name=\"a&#10;DONE&#13;&#9;\"/>\n"
     " <SoftwareModule name=\"a&#10;DONE&#13;&#9;\"/>\n</SoftwareModules></ConfigurationStore>",
     IVICONFIG_ERROR_INVALID_STORE,
     "line 3, column 3: a second software module is named 'a\\nDONE\\r\\t'"},
    {"<ConfigurationStore><SoftwareModules><SoftwareModule name=\"m\">\n"
     "<DataComponent name=\"x\" type=\"String\"/>\n<DataComponent name=\"x\" type=\"Real\"/>\n"
     "</SoftwareModule></SoftwareModules></ConfigurationStore>",
     IVICONFIG_ERROR_INVALID_STORE,
     "line 3, column 2: a second data component in one collection is named 'x'"},
    {"<ConfigurationStore><SoftwareModules><SoftwareModule name=\"m\">\n"
     "<PublishedAPIRef ref=\"api9\"/>\n</SoftwareModule></SoftwareModules></ConfigurationStore>",
     IVICONFIG_ERROR_INVALID_STORE,
     "line 2, column 2: the reference 'api9' names no Published API of the store"},
    {"<ConfigurationStore><PublishedAPIs>\n<PublishedAPI id=\"a\" name=\"X\"/>\n"
     "<PublishedAPI id=\"a\" name=\"Y\"/>\n</PublishedAPIs></ConfigurationStore>",
     IVICONFIG_ERROR_INVALID_STORE, "line 3, column 2: a second Published API has the id 'a'"},
    {"<ConfigurationStore><PublishedAPIs>\n"
     "<PublishedAPI id=\"a\" name=\"X\" type=\"C\" majorVersion=\"1\" minorVersion=\"0\"/>\n"
     "<PublishedAPI id=\"b\" name=\"X\" type=\"C\" majorVersion=\"1\" minorVersion=\"0\"/>\n"
     "</PublishedAPIs></ConfigurationStore>",
     IVICONFIG_ERROR_INVALID_STORE,
     "line 3, column 2: the Published API 'b' equals an earlier one ('X', 'C', version 1.0)"},
    {"<ConfigurationStore><PublishedAPIs>\n"
     "<PublishedAPI id=\"a\" name=\"X\" majorVersion=\"4x\"/>\n"
     "</PublishedAPIs></ConfigurationStore>",
     IVICONFIG_ERROR_INVALID_STORE,
     "line 2, column 31: the Published API 'a' has the major "
     "version '4x', which is not a whole number in the int32 range"},
    {"<ConfigurationStore><SoftwareModules><SoftwareModule name=\"m\">\n"
     "  <DataComponent name=\"n\" type=\"Integer\" value=\"2147483648\"/>\n"
     "</SoftwareModule></SoftwareModules></ConfigurationStore>",
     IVICONFIG_ERROR_INVALID_STORE,
     "line 2, column 42: the data component 'n' has the value "
     "'2147483648', which is not a whole number in the int32 range"},
    {"<ConfigurationStore><SoftwareModules><SoftwareModule name=\"m\">\n"
     "  <DataComponent name=\"b\" type=\"Boolean\" value=\"yes\"/>\n"
     "</SoftwareModule></SoftwareModules></ConfigurationStore>",
     IVICONFIG_ERROR_INVALID_STORE,
     "line 2, column 42: the data component 'b' has the value 'yes', which is not 'true' or "
     "'false'"},
    {"<ConfigurationStore><SoftwareModules><SoftwareModule name=\"m\">\n"
     "  <DataComponent name=\"r\" type=\"Real\" value=\" 1.5\"/>\n"
     "</SoftwareModule></SoftwareModules></ConfigurationStore>",
     IVICONFIG_ERROR_INVALID_STORE,
     "line 2, column 39: the data component 'r' has the value ' 1.5', which is not a real number"},
    {"<ConfigurationStore><SoftwareModules><SoftwareModule name=\"m\">\n"
     "  <DataComponent name=\"s\" type=\"String\" readOnly=\"1\"/>\n"
     "</SoftwareModule></SoftwareModules></ConfigurationStore>",
     IVICONFIG_ERROR_INVALID_STORE,
     "line 2, column 41: the data component 's' has the read-only flag '1', which is not 'true' "
     "or 'false'"},
    {"<ConfigurationStore><SoftwareModules><SoftwareModule name=\"m\">\n"
     "  <DataComponent name=\"i\" type=\"Integer\">\n"
     "    <DataComponent name=\"inner\" type=\"String\"/>\n"
     "  </DataComponent>\n"
     "</SoftwareModule></SoftwareModules></ConfigurationStore>",
     IVICONFIG_ERROR_INVALID_STORE,
     "line 3, column 6: the data component 'i' of type 'Integer' "
     "holds data components; only a Structure may"},
    {"<ConfigurationStore>\n<SoftwareModules><SoftwareModule name=\"caf\xC3\"/>"
     "</SoftwareModules></ConfigurationStore>",
     IVICONFIG_ERROR_INVALID_STORE, "line 2, column 43: the file is not valid UTF-8"},
    {"<ConfigurationStore>\n\x01</ConfigurationStore>", IVICONFIG_ERROR_INVALID_STORE,
     "line 2, column 1: the file holds the character U+0001, which XML cannot carry"},
    {"<ConfigurationStore><SoftwareModules><SoftwareModule description=\"x\"/>"
     "</SoftwareModules></ConfigurationStore>",
     IVICONFIG_ERROR_INVALID_STORE, "line 1, column 39: a software module has no name"},
};

// Every case reuses one file path and checks the whole error text, not just a fragment, so the
// wording and positions are fixed by this table.
TEST(LoadErrors, NameTheFileLineColumnAndCause)
{
    TempFolder folder;
    std::string path = folder / "bad.xml";
    for (const BadFile &bad : badFiles) {
        writeFile(path, bad.content);
        // Each case gets a fresh store, so a failed load in one case cannot change how Serialize
        // or lookups behave in the next.
        Store store = newStore();
        EXPECT_EQ(IviConfig_Deserialize(store.config, path.c_str()), bad.status) << bad.content;
        EXPECT_EQ(lastError(), "IviConfig_Deserialize: '" + path + "' " + bad.error) << bad.content;
        closeStore(store);
    }
}

TEST(LoadErrors, MissingFileOrFolderIsAReadErrorWithTheSystemsReason)
{
    TempFolder folder;
    Store store = newStore();
    std::string missing = folder / "none.xml";
    EXPECT_EQ(IviConfig_Deserialize(store.config, missing.c_str()), IVICONFIG_ERROR_FILE_READ);
    EXPECT_EQ(lastError(),
              "IviConfig_Deserialize: cannot open '" + missing + "': No such file or directory");
    // Passing the folder itself must fail on open, with the system's reason ("Is a directory")
    // appended to the path.
    EXPECT_EQ(IviConfig_Deserialize(store.config, folder.path.c_str()), IVICONFIG_ERROR_FILE_READ);
    EXPECT_EQ(lastError(),
              "IviConfig_Deserialize: cannot open '" + folder.path + "': Is a directory");
    // A null path is reported as a null pointer, not as a read error; the error text is not
    // checked here.
    EXPECT_EQ(IviConfig_Deserialize(store.config, nullptr), IVICONFIG_ERROR_NULL_POINTER);
    closeStore(store);
}

// A file of `size` bytes that takes no room on disk: the start of a store, then a hole.
void writeSparseFile(const std::string &path, off_t size)
{
    // An ASSERT here ends only this helper, and the calling test keeps running, so a failure shows
    // up again at the later Deserialize check.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string start = "<ConfigurationStore>";
    ASSERT_EQ(::write(fd, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    // ftruncate extends the file to size with a hole, so the 1 TB case takes no disk space, and
    // every byte after the opening tag reads as zero.
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// A file past the size limit is refused before any memory is reserved for it, naming the file
// and the limit; one of the limit's size is read, and refused for what it holds.
TEST(LoadErrors, AFileLargerThanTheLimitIsRefusedAsTooLarge)
{
    TempFolder folder;
    struct Case {
        const char *what;
        off_t size;
        bool tooLarge;
    };
    // off_t(1) << 40 is 1099511627776 bytes; (off_t(1) << 30) + 1 is 1073741825, one byte over the
    // 1073741824 limit named in the message; exactly 1 GiB passes the size check.
    const Case cases[] = {{"1 TB", off_t(1) << 40, true},
                          {"1 GiB and 1 byte", (off_t(1) << 30) + 1, true},
                          {"1 GiB", off_t(1) << 30, false}};
    Store store = newStore();
    // The module created before any load lets each case check that a refused file leaves the
    // earlier content in place.
    createModule(store, "kept");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = folder / "huge.xml";
        // The same path is truncated and rewritten for each case, so each Deserialize sees only
        // that case's size.
        writeSparseFile(path, c.size);
        IviStatus status = IviConfig_Deserialize(store.config, path.c_str());
        if (c.tooLarge) {
            EXPECT_EQ(status, IVICONFIG_ERROR_FILE_READ);
            EXPECT_EQ(lastError(), "IviConfig_Deserialize: '" + path + "' is too large: it has " +
                                       std::to_string(c.size) +
                                       " bytes, and a store file may have at most 1073741824 "
                                       "(1 GiB)");
        } else {
            // At the limit, the file is read and refused for its content, and the message must not
            // mention size.
            EXPECT_EQ(status, IVICONFIG_ERROR_INVALID_STORE);
            EXPECT_EQ(lastError().find("too large"), std::string::npos) << lastError();
        }
        EXPECT_NE(moduleNamed(store, "kept"), 0u);
    }
    closeStore(store);
}

// A store of `modules` modules as a station holds them: a few attributes on each element.
std::string ordinaryStore(int modules)
{
    // About 579 bytes per module with a four-digit name (a 93-byte start tag, eight 58-byte
    // components and a 22-byte end tag), so 8000 modules come to roughly 4.6 MB.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ConfigurationStore>\n"
                       "  <SoftwareModules>\n";
    for (int m = 0; m < modules; ++m) {
        text += "    <SoftwareModule name=\"drv" + std::to_string(m) +
                "\" description=\"Driver\" prefix=\"drv\" modulePath32=\"drv.dll\">\n";
        for (int c = 0; c < 8; ++c)
            text += "      <DataComponent name=\"c" + std::to_string(c) +
                    "\" type=\"Integer\" value=\"" + std::to_string(c) + "\"/>\n";
        text += "    </SoftwareModule>\n";
    }
    return text + "  </SoftwareModules>\n</ConfigurationStore>\n";
}

// What the tree of a file would take, counted as the load counts it.
uint64_t treeBytesOf(uint64_t fileBytes, uint64_t nodes, uint64_t attributes)
{
    // With 8-byte pointers, each node counts 64 bytes and each attribute 40, on top of the file's
    // own bytes.
    return fileBytes + nodes * 8 * sizeof(void *) + attributes * 5 * sizeof(void *);
}

// A load may take 8 times the file's size (at least 16 MiB): an ordinary store a few MB large
// loads, whatever its size, and a store of empty elements, whose tree takes some 17 times its
// size, is refused before any tree is built, naming the file and the budget.
TEST(LoadErrors, AStoreWhoseTreeWouldTakeMoreThanItsBudgetIsRefused)
{
    TempFolder folder;
    std::string ordinary = ordinaryStore(8000);
    // Over 4 MiB, eight times the size already passes the 16 MiB floor, so this load is allowed by
    // the size rule and not merely by the floor.
    ASSERT_GT(ordinary.size(), 4u << 20);
    writeFile(folder / "ordinary.xml", ordinary);
    Store store = loadStore(folder / "ordinary.xml");

    // A million "<a/>" elements give a file of 20 + 4000000 + 21 = 4000041 bytes.
    const uint64_t elements = 1000000;
    std::string hostile = "<ConfigurationStore>";
    for (uint64_t i = 0; i < elements; ++i)
        hostile += "<a/>";
    hostile += "</ConfigurationStore>";
    std::string path = folder / "hostile.xml";
    writeFile(path, hostile);
    EXPECT_EQ(IviConfig_Deserialize(store.config, path.c_str()), IVICONFIG_ERROR_FILE_READ);
    // elements + 1 also counts the root element, and no attributes appear; with 8-byte pointers,
    // this is 4000041 + 1000001 * 64 = 68000105 bytes.
    uint64_t treeBytes = treeBytesOf(hostile.size(), elements + 1, 0);
    // 8 * 4000041 = 32000328 is above the 16777216 floor, so that is the budget, and 68000105
    // exceeds it about 2.1 times.
    uint64_t budget = std::max<uint64_t>(16u << 20, 8 * hostile.size());
    ASSERT_GT(treeBytes, budget);
    EXPECT_EQ(lastError(), "IviConfig_Deserialize: '" + path + "': its tree would take about " +
                               std::to_string(treeBytes) + " bytes of memory, more than the " +
                               std::to_string(budget) +
                               " that a load of a store of its size may take (8 times the file's "
                               "size, and at least 16777216 bytes (16 MiB))");
    // The refused load must leave the ordinary store's last module reachable.
    EXPECT_NE(moduleNamed(store, "drv7999"), 0u);

    // Under the floor, any store loads.
    writeFile(folder / "small.xml", "<ConfigurationStore>" + std::string(4000, ' ') +
                                        hostile.substr(20, 4000) + "</ConfigurationStore>");
    closeStore(store);
    // small.xml is 8041 bytes with 1000 empty elements; its counted tree, 8041 + 1001 * 64 = 72105
    // bytes, is over 8 * 8041 = 64328 but under the 16 MiB floor, so it must load.
    store = loadStore(folder / "small.xml");
    closeStore(store);
}

// nested(3) puts two Structure components around the leaf, so nested(256) has 255 structures plus
// the leaf, the deepest the load accepts, and nested(257) has one level more.
std::string nested(int levels)
{
    std::string text = "<ConfigurationStore><SoftwareModules><SoftwareModule name=\"m\">";
    for (int level = 1; level < levels; ++level)
        text += "<DataComponent name=\"s\" type=\"Structure\">";
    text += "<DataComponent name=\"leaf\" type=\"Real\"/>";
    for (int level = 1; level < levels; ++level)
        text += "</DataComponent>";
    return text + "</SoftwareModule></SoftwareModules></ConfigurationStore>";
}

TEST(LoadErrors, StructuresNestingPastTheLimitAreRefused)
{
    TempFolder folder;
    writeFile(folder / "256.xml", nested(256));
    Store store = loadStore(folder / "256.xml");

    // One level past the limit must fail with the depth status and a message naming 256 levels.
    writeFile(folder / "257.xml", nested(257));
    EXPECT_EQ(IviConfig_Deserialize(store.config, (folder / "257.xml").c_str()),
              IVICONFIG_ERROR_TOO_DEEP);
    std::string error = lastError();
    EXPECT_NE(error.find(": structures nest deeper than 256 levels"), std::string::npos) << error;

    // A hostile depth far beyond the limit is refused the same way, without recursion.
    writeFile(folder / "deep.xml", nested(200000));
    // The same store is reused after each refusal, and the status must stay the depth error even
    // at 200000 levels.
    EXPECT_EQ(IviConfig_Deserialize(store.config, (folder / "deep.xml").c_str()),
              IVICONFIG_ERROR_TOO_DEEP);
    closeStore(store);
}

TEST(LoadErrors, AFailedLoadKeepsTheContentAndCanNeverBeSaved)
{
    TempFolder folder;
    Store store = newStore();
    createModule(store, "kept");
    // The master file is written while the store is still good, and its bytes are kept to compare
    // after the refused saves.
    ASSERT_EQ(IviConfig_Serialize(store.config, (folder / "master.xml").c_str()),
              IVICONFIG_SUCCESS);
    std::string master = readFile(folder / "master.xml");
    writeFile(folder / "bad.xml",
              "<ConfigurationStore><SoftwareModules><SoftwareModule name=\"new\"/>"
              "<SoftwareModule name=\"new\"/></SoftwareModules></ConfigurationStore>");

    // The bad file is well-formed but names two modules "new", so the load fails on the store
    // rules.
    EXPECT_EQ(IviConfig_Deserialize(store.config, (folder / "bad.xml").c_str()),
              IVICONFIG_ERROR_INVALID_STORE);
    // The failed load keeps the earlier module and adds none from the refused file.
    EXPECT_NE(moduleNamed(store, "kept"), 0u);
    IviHandle item = 0;
    EXPECT_EQ(IviConfig_GetSoftwareModuleItemByName(store.modules, "new", &item),
              IVICONFIG_ERROR_NOT_FOUND);

    // Once a load has failed, Serialize refuses every path, the master file and a new file alike.
    EXPECT_EQ(IviConfig_Serialize(store.config, (folder / "master.xml").c_str()),
              IVICONFIG_ERROR_LOAD_FAILED);
    EXPECT_EQ(lastError(), "IviConfig_Serialize: the store failed to load, so it is not saved: it "
                           "could overwrite a master file with incomplete content");
    EXPECT_EQ(IviConfig_Serialize(store.config, (folder / "other.xml").c_str()),
              IVICONFIG_ERROR_LOAD_FAILED);
    // The master file must be unchanged byte for byte, and the new path must not have been
    // created.
    EXPECT_EQ(readFile(folder / "master.xml"), master);
    EXPECT_FALSE(fileExists(folder / "other.xml"));

    // A later successful load makes it a store again.
    ASSERT_EQ(IviConfig_Deserialize(store.config, (folder / "master.xml").c_str()),
              IVICONFIG_SUCCESS);
    // The successful reload of the master clears the failed state, so saving to the new path
    // succeeds.
    EXPECT_EQ(IviConfig_Serialize(store.config, (folder / "other.xml").c_str()), IVICONFIG_SUCCESS);
    closeStore(store);
}

} // namespace
