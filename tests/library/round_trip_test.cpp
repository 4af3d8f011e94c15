// What is saved comes back exactly: values, the file's bytes, and content the library does not
// know in a file laid out by hand.
#include "library_fixture.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{

// The id of a data component's value property, used for every value set and read in this file.
constexpr IviInt32 value = IVICONFIG_VAL_DATA_COMPONENT_VALUE;

// Texts chosen for the round trip: empty, blank only, each kind of line ending, tabs, XML special
// characters, already escaped entity text that must not be decoded a second time, non-ASCII bytes,
// CDATA and comment markers, lengths of 254 and 255, and a 100000-byte text. The static is built
// on the first call, and fillStore and checkStore walk the same indexes.
const std::vector<std::string> &roundTripTexts()
{
    static const std::vector<std::string> texts{
        "",
        " leading and trailing blanks ",
        "  ",
        "line one\nline two\r\nline three\rend",
        "\ttabs\tinside\t",
        "<&\"'>",
        "&amp; is not expanded twice &lt;",
        "gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC \xF0\x9F\x98\x80 \xE4\xB8\xAD\xE6\x96\x87",
        "]]> and <!-- not a comment -->",
        std::string(254, 'x'),
        std::string(255, 'y'),
        std::string(100000, 'z'),
    };
    return texts;
}

// Both signed zeros, values that are not exact in binary, the smallest subnormal, DBL_MAX,
// -DBL_MIN, an exact binary fraction with many digits, and both infinities. Each must come back
// bit for bit.
const std::vector<double> &roundTripReals()
{
    static const std::vector<double> reals{0.0,      -0.0,          0.1,      1.0 / 3.0,
                                           1e300,    -1e-300,       5e-324,   DBL_MAX,
                                           -DBL_MIN, 123456789.125, INFINITY, -INFINITY};
    return reals;
}

// The integer extremes, along with ordinary small values.
const std::vector<IviInt32> &roundTripIntegers()
{
    static const std::vector<IviInt32> integers{0, 1, -1, INT_MAX, INT_MIN, 42};
    return integers;
}

// For example nameOf("real", 3) gives "real3". fillStore and checkStore build the same names, so
// each check finds the component its value was written to.
std::string nameOf(const char *kind, std::size_t index)
{
    return std::string(kind) + std::to_string(index);
}

// One module per text (as description and as a String component value) and one component per
// real and integer.
void fillStore(const Store &store)
{
    // The "numbers" module holds every real and integer component. The texts each get a module of
    // their own.
    IviHandle numbers = componentsOf(createModule(store, "numbers"));
    for (std::size_t i = 0; i < roundTripTexts().size(); ++i) {
        const std::string &text = roundTripTexts()[i];
        // The module's name carries the index of its text, so text5 holds roundTripTexts()[5].
        IviHandle module = createModule(store, nameOf("text", i).c_str());
        EXPECT_EQ(IviConfig_SetSoftwareModulePropertyViString(
                      module, IVICONFIG_VAL_CONFIG_COMPONENT_DESCRIPTION, text.c_str()),
                  IVICONFIG_SUCCESS);
        // Each text module has one String component named "value", which holds the same text as
        // the description.
        IviHandle component =
            createComponent(componentsOf(module), IVICONFIG_VAL_TYPE_STRING, "value");
        EXPECT_EQ(IviConfig_SetDataComponentPropertyViString(component, value, text.c_str()),
                  IVICONFIG_SUCCESS);
    }
    for (std::size_t i = 0; i < roundTripReals().size(); ++i) {
        // The components are named real0, real1 and so on, in the order of the list.
        IviHandle real =
            createComponent(numbers, IVICONFIG_VAL_TYPE_REAL, nameOf("real", i).c_str());
        EXPECT_EQ(IviConfig_SetDataComponentPropertyViReal64(real, value, roundTripReals()[i]),
                  IVICONFIG_SUCCESS);
    }
    for (std::size_t i = 0; i < roundTripIntegers().size(); ++i) {
        IviHandle integer =
            createComponent(numbers, IVICONFIG_VAL_TYPE_INTEGER, nameOf("int", i).c_str());
        EXPECT_EQ(IviConfig_SetDataComponentPropertyViInt32(integer, value, roundTripIntegers()[i]),
                  IVICONFIG_SUCCESS);
    }
}

std::string longText(IviHandle component)
{
    // 200000 bytes hold the 100000-byte text and its terminator with room to spare.
    std::string text(200000, '\0');
    EXPECT_EQ(IviConfig_GetDataComponentPropertyViString(
                  component, value, static_cast<IviInt32>(text.size()), text.data()),
              IVICONFIG_SUCCESS);
    // The getter writes a null-terminated string. Cutting at the first null drops the unused zero
    // bytes of the buffer.
    text.resize(std::strlen(text.c_str()));
    return text;
}

void checkStore(const Store &store)
{
    for (std::size_t i = 0; i < roundTripTexts().size(); ++i) {
        const std::string &text = roundTripTexts()[i];
        IviHandle module = moduleNamed(store, nameOf("text", i).c_str());
        // The description is read back through moduleText only for texts shorter than 4000 bytes.
        // The 100000-byte text is checked through the component value only.
        if (text.size() < 4000) {
            EXPECT_EQ(moduleText(module, IVICONFIG_VAL_CONFIG_COMPONENT_DESCRIPTION), text) << i;
        }
        // Streaming the index names the failing text in the failure message.
        EXPECT_EQ(longText(componentNamed(componentsOf(module), "value")), text) << i;
    }
    IviHandle numbers = componentsOf(moduleNamed(store, "numbers"));
    for (std::size_t i = 0; i < roundTripReals().size(); ++i) {
        IviReal64 real = 0;
        EXPECT_EQ(IviConfig_GetDataComponentPropertyViReal64(
                      componentNamed(numbers, nameOf("real", i).c_str()), value, &real),
                  IVICONFIG_SUCCESS);
        // Compares the bytes, not the values. EXPECT_EQ on doubles would count 0.0 and -0.0 as
        // equal.
        EXPECT_EQ(std::memcmp(&real, &roundTripReals()[i], sizeof real), 0) << i << ": " << real;
    }
    for (std::size_t i = 0; i < roundTripIntegers().size(); ++i) {
        IviInt32 integer = 0;
        EXPECT_EQ(IviConfig_GetDataComponentPropertyViInt32(
                      componentNamed(numbers, nameOf("int", i).c_str()), value, &integer),
                  IVICONFIG_SUCCESS);
        EXPECT_EQ(integer, roundTripIntegers()[i]);
    }
}

TEST(RoundTrip, EveryValueComesBackExactlyAndTheFileByteIdentical)
{
    TempFolder folder;
    Store store = newStore();
    fillStore(store);
    // Checked in memory first, so a failure after the save points to the file and not to the
    // setters.
    checkStore(store);
    // Writes the first file and closes the store.
    saveAndClose(store, folder / "first.xml");

    Store loaded = loadStore(folder / "first.xml");
    // Every value must read back the same after a load.
    checkStore(loaded);
    // Saves the loaded store to a second file without any change in between.
    ASSERT_EQ(IviConfig_Serialize(loaded.config, (folder / "second.xml").c_str()),
              IVICONFIG_SUCCESS);
    closeStore(loaded);
    // The two files must be byte for byte the same: loading and saving again adds, drops and
    // reorders nothing.
    EXPECT_EQ(readFile(folder / "second.xml"), readFile(folder / "first.xml"));
}

TEST(RoundTrip, ANewStoreIsWrittenInTheDocumentedLayout)
{
    TempFolder folder;
    Store store = newStore();
    IviHandle dmm = createApi(store, "IviDmm", "IVI-C", 4, 1);
    // An entry without versions: it is written as api2 with no version attributes.
    createUnversionedApi(store, "IviDmm", "IVI-COM");
    IviHandle module = createModule(store, "acme34");
    // The path is set before the prefix, yet the file lists prefix first. The writer fixes the
    // attribute order, not the order of the calls.
    ASSERT_EQ(IviConfig_SetSoftwareModulePropertyViString(module, IVICONFIG_VAL_SW_MODULE_PATH_64,
                                                          "acme34_64.dll"),
              IVICONFIG_SUCCESS);
    ASSERT_EQ(IviConfig_SetSoftwareModulePropertyViString(module, IVICONFIG_VAL_SW_MODULE_PREFIX,
                                                          "acme34"),
              IVICONFIG_SUCCESS);
    IviHandle references = referencesOf(module);
    IviHandle components = componentsOf(module);
    // A Boolean component whose usedInSession value is written after its value attribute.
    IviHandle simulate = createComponent(components, IVICONFIG_VAL_TYPE_BOOLEAN, "Simulate");
    ASSERT_EQ(IviConfig_SetDataComponentPropertyViString(
                  simulate, IVICONFIG_VAL_DATA_COMPONENT_USED_IN_SESSION, "Required"),
              IVICONFIG_SUCCESS);
    // A Boolean value of 0 is written as "false".
    ASSERT_EQ(IviConfig_SetDataComponentPropertyViBoolean(simulate, value, 0), IVICONFIG_SUCCESS);
    // The reference is written as PublishedAPIRef ref="api1" ahead of the data components,
    // although it was added after Simulate.
    ASSERT_EQ(IviConfig_AddPublishedAPIReference(references, dmm), IVICONFIG_SUCCESS);
    // A structure with an Integer member named Count. Count never gets a value, so it is written
    // without a value attribute.
    IviHandle channels =
        createStructure(components, "Channels", IVICONFIG_VAL_TYPE_INTEGER, "Count");
    IviHandle gain = createComponent(componentsOf(channels), IVICONFIG_VAL_TYPE_REAL, "Gain");
    ASSERT_EQ(IviConfig_SetDataComponentPropertyViReal64(gain, value, 1.5), IVICONFIG_SUCCESS);
    saveAndClose(store, folder / "s.xml");

    // A new store gets the declaration with its encoding and the root gets formatVersion="1". Each
    // nesting level indents by two spaces.
    EXPECT_EQ(readFile(folder / "s.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<ConfigurationStore formatVersion=\"1\">\n"
              "  <PublishedAPIs>\n"
              "    <PublishedAPI id=\"api1\" name=\"IviDmm\" type=\"IVI-C\" majorVersion=\"4\" "
              "minorVersion=\"1\" />\n"
              "    <PublishedAPI id=\"api2\" name=\"IviDmm\" type=\"IVI-COM\" />\n"
              "  </PublishedAPIs>\n"
              "  <SoftwareModules>\n"
              "    <SoftwareModule name=\"acme34\" prefix=\"acme34\" "
              "modulePath64=\"acme34_64.dll\">\n"
              "      <PublishedAPIRef ref=\"api1\" />\n"
              "      <DataComponent name=\"Simulate\" type=\"Boolean\" value=\"false\" "
              "usedInSession=\"Required\" />\n"
              "      <DataComponent name=\"Channels\" type=\"Structure\">\n"
              "        <DataComponent name=\"Count\" type=\"Integer\" />\n"
              "        <DataComponent name=\"Gain\" type=\"Real\" value=\"1.5\" />\n"
              "      </DataComponent>\n"
              "    </SoftwareModule>\n"
              "  </SoftwareModules>\n"
              "</ConfigurationStore>\n");
}

TEST(RoundTrip, ANewConfigurationSavesAnEmptyStore)
{
    TempFolder folder;
    Store store = newStore();
    saveAndClose(store, folder / "empty.xml");
    // Both containers are written even when empty, each as a self-closing element.
    EXPECT_EQ(readFile(folder / "empty.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                              "<ConfigurationStore formatVersion=\"1\">\n"
                                              "  <PublishedAPIs />\n"
                                              "  <SoftwareModules />\n"
                                              "</ConfigurationStore>\n");
}

// A hand-written file: a comment and a processing instruction before the root, an unknown
// attribute on the root, an unknown Notes element, an unknown module attribute, a line break
// inside an attribute, a lowercase type, a type with a trailing blank, an empty structure and a
// CDATA element. It has no PublishedAPIs container.
const char *handLaidStore =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- Station 7 master store, edited by hand -->\n"
    "<?station-tool keep=\"yes\"?>\n"
    "<ConfigurationStore formatVersion=\"1\" site=\"lab 2\">\n"
    "  <Notes author=\"qa\">Calibrated weekly</Notes>\n"
    "  <SoftwareModules>\n"
    "    <SoftwareModule name=\"legacy\" vendorCode=\"L-1\" description=\"two\n"
    "lines\">\n"
    "      <!-- components below -->\n"
    "      <DataComponent type=\"string\" name=\"lower\" value=\"free text\"/>\n"
    "      <DataComponent name=\"Odd\" type=\"Structure \"/>\n"
    "      <DataComponent name=\"Empty\" type=\"Structure\"/>\n"
    "      <Extra><![CDATA[raw <data> & more]]></Extra>\n"
    "    </SoftwareModule>\n"
    "  </SoftwareModules>\n"
    "</ConfigurationStore>\n";

TEST(RoundTrip, AHandLaidFileKeepsWhatTheLibraryDoesNotKnow)
{
    TempFolder folder;
    writeFile(folder / "hand.xml", handLaidStore);
    Store store = loadStore(folder / "hand.xml");
    IviHandle legacy = moduleNamed(store, "legacy");
    // The line break written literally inside the attribute reads as "\n".
    EXPECT_EQ(moduleText(legacy, IVICONFIG_VAL_CONFIG_COMPONENT_DESCRIPTION), "two\nlines");
    IviHandle components = componentsOf(legacy);
    IviHandle lower = componentNamed(components, "lower");
    IviHandle odd = componentNamed(components, "Odd");
    // Types read back exactly as written, with no change of case and no trimming.
    EXPECT_EQ(componentText(lower, IVICONFIG_VAL_DATA_COMPONENT_TYPE), "string");
    EXPECT_EQ(componentText(odd, IVICONFIG_VAL_DATA_COMPONENT_TYPE), "Structure ");
    // The lowercase "string" is not taken as the String type, so the typed value getter answers
    // TYPE_MISMATCH.
    char text[32];
    EXPECT_EQ(IviConfig_GetDataComponentPropertyViString(lower, value, sizeof text, text),
              IVICONFIG_ERROR_TYPE_MISMATCH);
    IviHandle collection = 0;
    // With its trailing blank, "Structure " is not a structure, so the component has no child
    // collection.
    EXPECT_EQ(IviConfig_GetStructureDataComponentCollection(odd, &collection),
              IVICONFIG_ERROR_TYPE_MISMATCH);
    // An empty structure still yields a collection, with no components in it.
    EXPECT_EQ(componentCount(componentsOf(componentNamed(components, "Empty"))), 0);
    // An entry is added to a file that has no PublishedAPIs container.
    createApi(store, "IviDmm", "IVI-C", 4, 1);
    createModule(store, "added");
    saveAndClose(store, folder / "hand.xml");

    // Unknown content keeps its place. The new container goes after Notes and before
    // SoftwareModules, the line break in the attribute is written as &#10; so it survives a
    // reload, "/>" becomes " />", and the new module is added at the end.
    EXPECT_EQ(readFile(folder / "hand.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!-- Station 7 master store, edited by hand -->\n"
              "<?station-tool keep=\"yes\"?>\n"
              "<ConfigurationStore formatVersion=\"1\" site=\"lab 2\">\n"
              "  <Notes author=\"qa\">Calibrated weekly</Notes>\n"
              "  <PublishedAPIs>\n"
              "    <PublishedAPI id=\"api1\" name=\"IviDmm\" type=\"IVI-C\" majorVersion=\"4\" "
              "minorVersion=\"1\" />\n"
              "  </PublishedAPIs>\n"
              "  <SoftwareModules>\n"
              "    <SoftwareModule name=\"legacy\" vendorCode=\"L-1\" "
              "description=\"two&#10;lines\">\n"
              "      <!-- components below -->\n"
              "      <DataComponent type=\"string\" name=\"lower\" value=\"free text\" />\n"
              "      <DataComponent name=\"Odd\" type=\"Structure \" />\n"
              "      <DataComponent name=\"Empty\" type=\"Structure\" />\n"
              "      <Extra><![CDATA[raw <data> & more]]></Extra>\n"
              "    </SoftwareModule>\n"
              "    <SoftwareModule name=\"added\" />\n"
              "  </SoftwareModules>\n"
              "</ConfigurationStore>\n");
}

// Whitespace written as character references is layout too, and a carriage return in text reads
// as a line feed however it is written: the file the save writes loads and saves to the same
// bytes.
TEST(RoundTrip, TextReadsAsItWillReadFromTheSavedFile)
{
    TempFolder folder;
    // Character-reference whitespace in several places: a note made only of a space and a tab,
    // carriage returns alone and before a line feed, a line feed between elements and a carriage
    // return after an end tag. The module also holds mixed text.
    writeFile(folder / "refs.xml", "<ConfigurationStore>\n"
                                   "  <Note>&#32;&#9;</Note>\n"
                                   "  <Note>one&#13;two&#13;&#10;three</Note>\n"
                                   "  <SoftwareModules>\n"
                                   "    <SoftwareModule name=\"m\">\n"
                                   "      mixed text\n"
                                   "      <DataComponent name=\"a\" type=\"Boolean\" />\n"
                                   "   &#10;   <DataComponent name=\"b\" type=\"String\" />\n"
                                   "    </SoftwareModule>&#13;\n"
                                   "  </SoftwareModules>\n"
                                   "</ConfigurationStore>\n");
    // The note of references only is whitespace and saves as <Note />. Trace of the second note:
    // one&#13; gives one\n, two&#13;&#10; gives two\n\n, then three. The whitespace between
    // elements is laid out again, while the mixed text is kept.
    const std::string saved = "<?xml version=\"1.0\"?>\n"
                              "<ConfigurationStore>\n"
                              "  <Note />\n"
                              "  <Note>one\ntwo\n\nthree</Note>\n"
                              "  <SoftwareModules>\n"
                              "    <SoftwareModule name=\"m\">\n"
                              "      mixed text\n"
                              "      <DataComponent name=\"a\" type=\"Boolean\" />\n"
                              "      <DataComponent name=\"b\" type=\"String\" />\n"
                              "    </SoftwareModule>\n"
                              "  </SoftwareModules>\n"
                              "</ConfigurationStore>\n";
    // Each save overwrites refs.xml, so the second pass loads the first pass's output. Both must
    // give the same bytes.
    for (int save = 1; save <= 2; ++save) {
        // Names the pass in any failure message.
        SCOPED_TRACE("save " + std::to_string(save));
        Store store = loadStore(folder / "refs.xml");
        saveAndClose(store, folder / "refs.xml");
        EXPECT_EQ(readFile(folder / "refs.xml"), saved);
    }
}

TEST(RoundTrip, MissingContainersReadAsEmptyCollections)
{
    TempFolder folder;
    writeFile(folder / "bare.xml", "<ConfigurationStore/>");
    Store store = loadStore(folder / "bare.xml");
    // Starts at -1 so that a read which writes nothing does not pass as 0.
    IviInt32 modules = -1;
    IviInt32 apis = -1;
    EXPECT_EQ(IviConfig_GetSoftwareModuleCount(store.modules, &modules), IVICONFIG_SUCCESS);
    EXPECT_EQ(IviConfig_GetPublishedAPICount(store.apis, &apis), IVICONFIG_SUCCESS);
    // A root without its containers reads as two empty collections.
    EXPECT_EQ(modules, 0);
    EXPECT_EQ(apis, 0);
    closeStore(store);
}

} // namespace
