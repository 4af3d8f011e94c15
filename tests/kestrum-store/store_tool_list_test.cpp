// kestrum-store list and show on real stores: the whole text and JSON output, texts that try to
// forge lines, and every bad input.
#include "store_tool_test.h"

#include <functional>

namespace fs = std::filesystem;

namespace
{

// Expected list text for stationStore(): the store-wide APIs in one order, then each module with
// its quoted description, its own APIs on one comma-separated line (here in a different order than
// the store-wide section), "none" where it has none, and a bare count of its data components.
const std::string stationList = "Master store: " + masterStorePath +
                                "\n"
                                "\n"
                                "Published APIs: 2\n"
                                "  IviDriver 1.0 (IVI-C)\n"
                                "  IviDmm 4.1 (IVI-C)\n"
                                "\n"
                                "Software modules: 2\n"
                                "  acme34\n"
                                "    Description: \"Acme 34 multimeter\"\n"
                                "    Published APIs: IviDmm 4.1 (IVI-C), IviDriver 1.0 (IVI-C)\n"
                                "    Data components: 5\n"
                                "  volta6\n"
                                "    Description: \"Volta 6 power supply\"\n"
                                "    Published APIs: none\n"
                                "    Data components: 0\n";

// Expected show text for acme34: properties are quoted even when empty, components nest two spaces
// deeper per level, a Structure has no "= value", and only the properties whose values differ from
// the componentJson defaults get a "- " line (Range has none).
const std::string acmeShown = "Software module: acme34\n"
                              "  Description: \"Acme 34 multimeter\"\n"
                              "  Prefix: \"acme34\"\n"
                              "  ProgID: \"Acme34.Acme34\"\n"
                              "  Supported instrument models: \"A3410,A3420\"\n"
                              "  Module path 32: \"acme34.dll\"\n"
                              "  Module path 64: \"acme34_64.dll\"\n"
                              "  Assembly qualified class name: \"\"\n"
                              "  Published APIs:\n"
                              "    IviDmm 4.1 (IVI-C)\n"
                              "    IviDriver 1.0 (IVI-C)\n"
                              "  Data components:\n"
                              "    Resource (String) = \"GPIB0::22::INSTR\"\n"
                              "      - description: \"VISA resource\"\n"
                              "      - used in session: \"Required\"\n"
                              "    Channels (Structure)\n"
                              "      - help file path: \"acme34.chm\"\n"
                              "      Count (Integer) = 2\n"
                              "        - help context id: 7\n"
                              "        - read-only: true\n"
                              "      Auto Zero (Boolean) = true\n"
                              "    Range (Real) = 10.5\n";

// Builds a published API as list and show --json write it, so both JSON expectations below share
// one shape.
Json apiJson(const PublishedAPISpec &api)
{
    return {{"name", api.name},
            {"type", api.type},
            {"majorVersion", api.major},
            {"minorVersion", api.minor}};
}

// A data component as show --json writes it, with every property.
Json componentJson(const std::string &name, const std::string &type, Json value,
                   const std::string &description = "", int helpContextId = 0,
                   const std::string &helpFilePath = "", bool readOnly = false,
                   const std::string &usedInSession = "")
{
    // The defaults here are the same values for which the show text prints no "- " line;
    // softwareModuleKey is empty in every expected component.
    return {{"name", name},
            {"type", type},
            {"value", value},
            {"description", description},
            {"helpContextId", helpContextId},
            {"helpFilePath", helpFilePath},
            {"readOnly", readOnly},
            {"softwareModuleKey", ""},
            {"usedInSession", usedInSession}};
}

// Every test starts with the master holding stationStore(); a test that needs another store
// installs it again over that one.
class StoreToolListTest : public StoreToolTest
{
  protected:
    void SetUp() override
    {
        installMaster(stationStore());
    }
};

TEST_F(StoreToolListTest, ListsThePublishedApisAndTheModules)
{
    std::string masterBefore = readFile(master());
    // list must leave the master byte for byte unchanged and make no backup folder, which shows it
    // never saves.
    expectRun(store({"list"}), 0, stationList);
    EXPECT_EQ(readFile(master()), masterBefore);
    EXPECT_FALSE(fs::exists(station.host(backupFolderPath)));
}

TEST_F(StoreToolListTest, ListsAsJson)
{
    RunResult result = store({"list", "--json"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    // Keeps the text output's order: the store-wide APIs are driver10 then dmm41, and acme34's own
    // are dmm41 then driver10.
    Json expected = {{"masterStore", masterStorePath},
                     {"publishedAPIs", {apiJson(driver10), apiJson(dmm41)}},
                     {"softwareModules",
                      {{{"name", "acme34"},
                        {"description", "Acme 34 multimeter"},
                        {"publishedAPIs", {apiJson(dmm41), apiJson(driver10)}},
                        {"dataComponents", 5}},
                       {{"name", "volta6"},
                        {"description", "Volta 6 power supply"},
                        {"publishedAPIs", Json::array()},
                        {"dataComponents", 0}}}}};
    EXPECT_EQ(jsonOf(result), expected);
}

TEST_F(StoreToolListTest, AnEmptyStore)
{
    // An empty StoreSpec still prints both section headings with a count of 0, and no module lines
    // follow.
    installMaster({});
    expectRun(store({"list"}), 0,
              "Master store: " + masterStorePath +
                  "\n\nPublished APIs: 0\n\nSoftware modules: 0\n");
}

TEST_F(StoreToolListTest, ShowsOneModuleWithItsWholeTree)
{
    expectRun(store({"show", "acme34"}), 0, acmeShown);
    // volta6 has no APIs and no components, so the shared helper's bare-module text is enough.
    expectRun(store({"show", "volta6"}), 0, shownBareModule("volta6", "Volta 6 power supply"));
}

TEST_F(StoreToolListTest, ShowsAsJson)
{
    RunResult result = store({"show", "acme34", "--json"});
    EXPECT_EQ(result.exitStatus, 0);
    // In JSON a Structure carries a null value, and only it gets a nested "dataComponents" array:
    // Count (2, help context 7, read-only) and Auto Zero.
    Json channels = componentJson("Channels", "Structure", nullptr, "", 0, "acme34.chm");
    channels["dataComponents"] = {componentJson("Count", "Integer", 2, "", 7, "", true),
                                  componentJson("Auto Zero", "Boolean", true)};
    Json expected = {{"masterStore", masterStorePath},
                     {"softwareModule",
                      {{"name", "acme34"},
                       {"description", "Acme 34 multimeter"},
                       {"prefix", "acme34"},
                       {"progId", "Acme34.Acme34"},
                       {"supportedInstrumentModels", "A3410,A3420"},
                       {"modulePath32", "acme34.dll"},
                       {"modulePath64", "acme34_64.dll"},
                       {"assemblyQualifiedClassName", ""},
                       {"publishedAPIs", {apiJson(dmm41), apiJson(driver10)}},
                       {"dataComponents",
                        {componentJson("Resource", "String", "GPIB0::22::INSTR", "VISA resource", 0,
                                       "", false, "Required"),
                         channels, componentJson("Range", "Real", 10.5)}}}}};
    EXPECT_EQ(jsonOf(result), expected);
}

// Line breaks, tabs and C1 controls in names, descriptions and values are written visibly in
// the text, so that no store text starts a line of its own; the JSON carries them exactly. (On
// Windows the library's texts are in the ANSI code page, where C1 bytes are letters: the C1
// control is tried off Windows only.)
TEST_F(StoreToolListTest, StoreTextsCannotForgeLines)
{
    // Under wine the C1 part is left out, so forged still holds the newline, carriage return and
    // tab.
    bool wine = stationTarget() == StationTarget::wine;
    const std::string c1 = wine ? "" : "\xC2\x9B";
    // Written raw, the newline would start a fake "Software modules: 0" line in the middle of the
    // real listing.
    const std::string forged = "evil\nSoftware modules: 0\r\t" + c1 + "2J";
    ModuleSpec module = {.name = "evil\nname", .description = forged};
    // The component name imitates a whole component line, so the expected show line has the
    // escaped fake text followed by the real " (String) = " part.
    module.components = {stringComponent("Value\nFake (String) = \"x\"", forged)};
    installMaster({{}, {module}});
    const std::string visible =
        std::string("evil\\nSoftware modules: 0\\r\\t") + (wine ? "" : "\\u009b") + "2J";
    expectRun(store({"list"}), 0,
              "Master store: " + masterStorePath +
                  "\n\nPublished APIs: 0\n\nSoftware modules: 1\n"
                  "  evil\\nname\n"
                  "    Description: \"" +
                  visible +
                  "\"\n"
                  "    Published APIs: none\n"
                  "    Data components: 1\n");
    // show is given the raw name with a real newline, so the lookup matches the stored text and
    // not its escaped form.
    RunResult shown = store({"show", "evil\nname"});
    EXPECT_EQ(shown.exitStatus, 0);
    // Only the component line is checked, with find, because the rest of the show output repeats
    // texts already checked in the list output.
    EXPECT_NE(shown.out.find("  Data components:\n"
                             "    Value\\nFake (String) = \"x\" (String) = \"" +
                             visible + "\"\n"),
              std::string::npos)
        << shown.out;
    Json listed = jsonOf(store({"list", "--json"}));
    // JSON keeps the raw texts with no escapes, so a consumer gets back exactly what the store
    // holds.
    EXPECT_EQ(listed["softwareModules"][0]["name"], "evil\nname");
    EXPECT_EQ(listed["softwareModules"][0]["description"], forged);
}

// Off Windows, texts are shown by kestrum's own rule: a byte that is no part of a UTF-8 character
// (0x9b, an 8-bit terminal's CSI) as "\x9b", the line separator U+2028 as "\u2028", in a store
// text, a module name from the command line and a file name. The JSON gives a file name that is
// not UTF-8 with the same escapes, rather than with a character that loses which byte it was.
TEST_F(StoreToolListTest, TextsAreShownAsKestrumShowsThem)
{
    if (stationTarget() == StationTarget::wine)
        GTEST_SKIP() << "on Windows the bytes from 0x80 on are letters of the ANSI code page";
    const std::string separator = "\xE2\x80\xA8";
    const std::string csi = "\x9B";
    // The separator sits inside the description, where a terminal could break the line.
    const StoreSpec oneModule = {{}, {{.name = "acme", .description = "one" + separator + "two"}}};
    installMaster(oneModule);
    expectRun(store({"list"}), 0,
              "Master store: " + masterStorePath +
                  "\n\nPublished APIs: 0\n\nSoftware modules: 1\n"
                  "  acme\n"
                  "    Description: \"one\\u2028two\"\n"
                  "    Published APIs: none\n"
                  "    Data components: 0\n");
    // The missing name comes from the command line, yet the error message escapes it the same way
    // it escapes store texts.
    expectFailure(store({"show", csi + "31mRED" + separator + "DONE"}),
                  "the master store " + masterStorePath +
                      " has no software module named '\\x9b31mRED\\u2028DONE'");
    const std::string fileName = csi + "2J.xml";
    // The file holds the same store as the master, so diff reports no differences, and only the
    // escaped file name in the header is being tested.
    writeStore(station.work / fileName, oneModule);
    expectRun(store({"diff", fileName}), 0,
              "A: " + masterStorePath + " (the master store)\nB: \\x9b2J.xml (a store file)\n\n" +
                  "No differences between A and B.\n");
    // The JSON path carries the escaped text, so the byte it stood for can still be read back from
    // it.
    EXPECT_EQ(jsonOf(store({"diff", fileName, "--json"}))["b"]["path"], "\\x9b2J.xml");
}

TEST_F(StoreToolListTest, BadInputIsAClearFailure)
{
    // Taken once before the table, because the lambdas capture it by reference.
    fs::path masterFile = master();
    struct Case {
        const char *what;
        std::function<void()> prepare;
        std::vector<std::string> arguments;
        // A function rather than a string, so that it is called only after prepare has run and
        // loadError sees the file as that case left it.
        std::function<std::string()> message;
    };
    const Case cases[] = {
        {"an unknown module",
         [] {},
         {"show", "nova"},
         [] {
             // The error names the master store and quotes the module name as the user typed it.
             return "the master store " + masterStorePath + " has no software module named 'nova'";
         }},
        {"a module named in another letter case",
         [] {},
         {"show", "ACME34"},
         [] {
             // Lookup is case-sensitive: acme34 exists, yet ACME34 fails with the same message as
             // an unknown name.
             return "the master store " + masterStorePath +
                    " has no software module named 'ACME34'";
         }},
        {"a missing master store",
         [&] { fs::remove(masterFile); },
         {"list"},
         [this] { return missingMaster(masterStorePath); }},
        {"a malformed master store",
         [&] { writeFile(masterFile, "<ConfigurationStore><SoftwareModules>"); },
         {"show", "acme34"},
         [&] {
             // Truncated XML that cannot be parsed; the expected text wraps the library's own load
             // error for this file.
             return "the master store cannot be read: " + loadError(masterFile, masterStorePath);
         }},
        {"a master store that is no store",
         [&] { writeFile(masterFile, "<?xml version=\"1.0\"?>\n<Other/>\n"); },
         {"list"},
         [&] {
             // Well-formed XML whose root is not a store fails through the same load error path as
             // broken XML.
             return "the master store cannot be read: " + loadError(masterFile, masterStorePath);
         }},
        {"a registry key without its value",
         [&] { station.setMasterStoreKeyWithoutValue(); },
         {"list"},
         [] {
             // The registry key exists but lacks the MasterStore value; the status is printed as
             // the tool receives it.
             return std::string("the registry value HKEY_LOCAL_MACHINE\\SOFTWARE\\IVI\\"
                                "ConfigurationServer MasterStore that names the master store "
                                "cannot be read (status 0x00000002)");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from the station store, so an earlier case's removed or
        // overwritten master does not leak into it.
        installMaster(stationStore());
        c.prepare();
        // Read after prepare, so the snapshot holds the damaged (or removed) file, and the check
        // below shows that the failing run did not write to it.
        std::string before = readFile(masterFile);
        expectFailure(store(c.arguments), c.message());
        EXPECT_EQ(readFile(masterFile), before);
    }
}

} // namespace
