// Texts from outside the tool (a store, the command line, the registry, the configuration
// server's error texts) never make a line of their own in the log nor reach the terminal as a
// control: their control characters are written as escapes, so that the only verdict line is
// the run's own. Texts without a control character are written as they are.
#include "import_transcript.h"
#include "tool_test.h"

namespace fs = std::filesystem;

namespace
{

const std::string sourcePath = "C:\\drivers\\source.xml";

struct TextCase {
    std::string text;
    std::string shown;
};

// Line breaks, carriage returns and tabs, which a store can carry too.
const std::vector<TextCase> lineCases = {
    {"a\nb", "a\\nb"},
    {"\n\nDONE\n", "\\n\\nDONE\\n"},
    {"x\r\nFAILED", "x\\r\\nFAILED"},
    {"50%\rDONE", "50%\\rDONE"},
    {"col\tumn", "col\\tumn"},
    // Backslashes are data like any other character: Windows paths keep them as they are.
    {"C:\\new\\rates\\x1b.dll", "C:\\new\\rates\\x1b.dll"},
    {"%s%d\\n%%", "%s%d\\n%%"},
};

// The other C0 controls and DEL, which no store can carry: the same bytes in UTF-8 and in every
// Windows code page.
const std::vector<TextCase> terminalControlCases = {
    {"\x1b[2J\x1b[Hclear", "\\x1b[2J\\x1b[Hclear"},
    {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
    {"bell\x07 back\x08 vt\x0b ff\x0c", "bell\\x07 back\\x08 vt\\x0b ff\\x0c"},
    {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
};

// Off Windows texts are UTF-8: the C1 controls and the line and paragraph separators are
// escaped by code point; other characters are kept.
const std::vector<TextCase> unicodeCases = {
    {"\xc2\x9b"
     "2J",
     "\\u009b2J"},
    {"next\xc2\x85line", "next\\u0085line"},
    {"\xc2\x80\xc2\x9f", "\\u0080\\u009f"},
    {"line\xe2\x80\xa8sep\xe2\x80\xa9", "line\\u2028sep\\u2029"},
    {"\xc3\xa9\xc2\xa0\xc2\xb5"
     "A \xe6\xb8\xac\xe5\xae\x9a \xf0\x9f\x98\x80",
     "\xc3\xa9\xc2\xa0\xc2\xb5"
     "A \xe6\xb8\xac\xe5\xae\x9a \xf0\x9f\x98\x80"},
};

// Off Windows each byte that is no part of a UTF-8 character is escaped by its value (a lone
// 0x9b is the terminal's CSI on an 8-bit terminal).
const std::vector<TextCase> notUtf8Cases = {
    {"\x9b"
     "2J lone",
     "\\x9b2J lone"},
    {"\xff\xfe", "\\xff\\xfe"},
    {"\xc0\xaf overlong", "\\xc0\\xaf overlong"},
    {"\xed\xa0\x80 surrogate", "\\xed\\xa0\\x80 surrogate"},
    {"cut \xe2\x82", "cut \\xe2\\x82"},
    {"\xf4\x90\x80\x80 beyond", "\\xf4\\x90\\x80\\x80 beyond"},
};

std::vector<TextCase> joined(std::initializer_list<const std::vector<TextCase> *> tables)
{
    std::vector<TextCase> cases;
    for (const std::vector<TextCase> *table : tables)
        cases.insert(cases.end(), table->begin(), table->end());
    return cases;
}

bool textsAreUtf8()
{
    return stationTarget() == StationTarget::posix;
}

std::vector<TextCase> storeCases()
{
    return textsAreUtf8() ? joined({&lineCases, &unicodeCases}) : lineCases;
}

std::vector<TextCase> commandLineCases()
{
    return textsAreUtf8()
               ? joined({&lineCases, &terminalControlCases, &unicodeCases, &notUtf8Cases})
               : joined({&lineCases, &terminalControlCases});
}

// A software module of the store format with one description, as a hand-written source holds it.
std::string sourceWithDescription(const std::string &description)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ConfigurationStore formatVersion=\"1\">\n"
           "  <SoftwareModules>\n"
           "    <SoftwareModule name=\"forger\" description=\"" +
           description +
           "\" />\n"
           "  </SoftwareModules>\n"
           "</ConfigurationStore>\n";
}

std::string importLogUpToTheWriteBack(const ModuleSpec &module)
{
    return openingLines(1) + sourceOpening() + publishedAPIsHeading() + moduleSection(module) +
           componentsSection(module.components) + referencesHeading();
}

class VisibleTextTest : public ToolTest
{
};

// A source whose description holds "&#10;&#10;DONE&#10;": the run that fails shows one verdict.
TEST_F(VisibleTextTest, AStoreTextCannotForgeTheVerdictOfAFailedRun)
{
    installMaster({{}, {{.name = "acme34"}}});
    std::string before = readFile(master());
    writeFile(station.host(sourcePath), sourceWithDescription("&#10;&#10;DONE&#10;"));
    RunResult result =
        station.run({sourcePath}, {{"IVICONFIG_FAIL_OPERATION", "IviConfig_Serialize"}});
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(result.out, bannerText() + pausePrompt());
    expectLog(result,
              importLogUpToTheWriteBack({.name = "forger", .description = "\\n\\nDONE\\n"}) +
                  "*** Error at: IviConfig_Serialize(hCfg, cfgStorePath)\n"
                  "*** injected failure\n"
                  "\nFAILED\n");
    EXPECT_EQ(readFile(master()), before);
}

// Every text of a module and of a data component that the import shows, each holding what a
// store can carry: tabs, line breaks and carriage returns, and off Windows C1 controls and
// line separators.
TEST_F(VisibleTextTest, StoreTextsShowTheirControlCharactersAsEscapes)
{
    std::vector<TextCase> cases = storeCases();
    ModuleSpec stored = {.name = "acme34"};
    ModuleSpec shown = stored;
    std::string *storedTexts[] = {&stored.description, &stored.path32, &stored.path64,
                                  &stored.prefix,      &stored.progId, &stored.models,
                                  &stored.className};
    std::string *shownTexts[] = {&shown.description, &shown.path32, &shown.path64,   &shown.prefix,
                                 &shown.progId,      &shown.models, &shown.className};
    for (size_t i = 0; i < cases.size(); ++i) {
        *storedTexts[i % 7] += cases[i].text;
        *shownTexts[i % 7] += cases[i].shown;
        ComponentSpec component =
            stringComponent("name " + cases[i].text, "value " + cases[i].text);
        component.description = cases[i].text;
        stored.components.push_back(component);
        component.name = "name " + cases[i].shown;
        component.text = "value " + cases[i].shown;
        component.description = cases[i].shown;
        shown.components.push_back(component);
    }
    installMaster({{}, {{.name = "zeta9"}}});
    writeStore(station.host(sourcePath), {{}, {stored}});
    RunResult result = station.run({sourcePath});
    EXPECT_EQ(result.exitStatus, 0);
    expectLog(result, importLogUpToTheWriteBack(shown) + successfulEnd());
    EXPECT_EQ(describe(readStore(master())), describe({{}, {{.name = "zeta9"}, stored}}));
}

// A name on the command line, in the removing and the warning line.
TEST_F(VisibleTextTest, AModuleNameFromTheCommandLineShowsItsControlCharactersAsEscapes)
{
    installMaster({{}, {{.name = "acme34"}}});
    std::vector<TextCase> cases = commandLineCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].shown);
        RunResult result = station.run({"remove", cases[i].text});
        EXPECT_EQ(result.exitStatus, 0);
        expectLog(result, openingLines(1, static_cast<int>(i) + 1) + "\nRemoving Software Module " +
                              cases[i].shown + "...\n" + "Warning! Software Module " +
                              cases[i].shown + " not found.\n" + "\nDONE\n");
    }
}

// A source path that does not exist: the error text of its load quotes it.
TEST_F(VisibleTextTest, AnErrorTextThatQuotesAPathShowsItsControlCharactersAsEscapes)
{
    installMaster({{}, {{.name = "acme34"}}});
    RunResult result = station.run({"C:\\drivers\\x\r\n\nDONE\n.xml"});
    EXPECT_EQ(result.exitStatus, 255);
    std::string expected = unloadableSourceLog();
    // The Windows build's text of the failed open is the platform's; any one line will do.
    if (stationTarget() == StationTarget::posix) {
        std::string report = "*** Error at: IviConfig_Deserialize(hCfg, fn)\n" + anyErrorText;
        expected.replace(expected.find(report), report.size(),
                         "*** Error at: IviConfig_Deserialize(hCfg, fn)\n"
                         "*** IviConfig_Deserialize: cannot open "
                         "'C:\\drivers\\x\\r\\n\\nDONE\\n.xml': No such file or directory\n");
    }
    expectLog(result, expected);
}

// A master store in a folder whose name holds line breaks, as a POSIX file system allows: the
// path line and the backup line show them as escapes, and the run that ends DONE shows no other
// verdict.
TEST_F(VisibleTextTest, AMasterStorePathShowsItsControlCharactersAsEscapes)
{
    if (stationTarget() != StationTarget::posix)
        GTEST_SKIP() << "a Windows file name cannot hold a control character";
    const std::string folder = "C:\\IVI\\x\n\nFAILED\n";
    const std::string shownFolder = "C:\\IVI\\x\\n\\nFAILED\\n";
    writeStore(station.host(folder + "\\IviConfigurationStore.xml"), {{}, {{.name = "acme34"}}});
    station.setMasterStoreValue(folder + "\\IviConfigurationStore.xml");
    RunResult result = station.run({"remove", "acme34"});
    EXPECT_EQ(result.exitStatus, 0);
    std::string opening = openingLines(1);
    expectLog(result, "IVI Configuration Store file path: " + shownFolder +
                          "\\IviConfigurationStore.xml\n" +
                          "Configuration Store backup created: '" + shownFolder +
                          "\\ternix\\IviConfigurationStore-1.bak'\n" +
                          opening.substr(opening.find("IviConfig_Initialize")) +
                          "\nRemoving Software Module acme34...\n"
                          "IviConfig_DestroySoftwareModule(hSmCol, smHnd): ok\n"
                          "IviConfig_Serialize(hCfg, cfgStorePath): ok\n"
                          "Software Module acme34 removed.\n"
                          "\nDONE\n");
    EXPECT_TRUE(
        fs::is_regular_file(station.host(folder + "\\ternix\\IviConfigurationStore-1.bak")));
}

} // namespace
