// Texts beyond ASCII: in the master store's path, in module names and in property values.
//
// On Windows the tool and the library's callers work in the process's ANSI code page, as the A
// functions do, while the store file stays UTF-8; the Wine runs pin the code page 1252 (the
// stations' environment, station_wine.cpp). On POSIX every text is UTF-8. Either way a text is
// said as it is or refused: never replaced by a look-alike that names another file or module.
#include "import_transcript.h"
#include "store_tool_test.h"
#include "tool_test.h"

namespace fs = std::filesystem;

namespace
{

const std::string sourcePath = "C:\\drivers\\source.xml";

bool onWine()
{
    return stationTarget() == StationTarget::wine;
}

// Decodes one UTF-8 character at text[at]; answers its length.
std::size_t decodeUtf8(const std::string &text, std::size_t at, std::uint32_t &codePoint)
{
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length && at + i < text.size(); ++i)
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return length;
}

// A text (given in UTF-8) as the tool writes it on the target: on Windows in the code page 1252,
// where the characters of ASCII and of U+00A0 to U+00FF are their own code, and a character
// that it cannot carry shows as "?"; on POSIX in UTF-8.
std::string inToolText(const std::string &utf8)
{
    if (!onWine())
        return utf8;
    std::string text;
    for (std::size_t at = 0; at < utf8.size();) {
        std::uint32_t codePoint = 0;
        at += decodeUtf8(utf8, at, codePoint);
        bool carried = codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF);
        text += carried ? static_cast<char>(codePoint) : '?';
    }
    return text;
}

class CodePageTest : public ToolTest
{
};

// Each case: the path the registry holds, and beside it a decoy store at the path that a best
// fit of the code page would make of it.
TEST_F(CodePageTest, AMasterPathIsUsedAsItIsOrNotAtAll)
{
    struct Case {
        const char *what;
        std::string folder;
        std::string decoyFolder;
        bool foundOnWine;
    };
    const Case cases[] = {
        {"carried by the code page", "C:\\Müller Prüfplatz", "C:\\Muller Prufplatz", true},
        {"beyond the code page", "C:\\Łódź", "C:\\Lódz", false},
    };
    const StoreSpec store = {{}, {{.name = "acme34"}, {.name = "zeta9"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = c.folder + "\\IviConfigurationStore.xml";
        std::string decoy = c.decoyFolder + "\\IviConfigurationStore.xml";
        writeStore(station.host(path), store);
        writeStore(station.host(decoy), store);
        std::string storeBefore = readFile(station.host(path));
        std::string decoyBefore = readFile(station.host(decoy));
        station.setMasterStoreValue(path);

        RunResult result = station.run({"remove", "acme34"});

        EXPECT_EQ(readFile(station.host(decoy)), decoyBefore);
        EXPECT_FALSE(fs::exists(station.host(c.decoyFolder + "\\ternix")));
        std::string pathLine = "IVI Configuration Store file path: " + inToolText(path) + "\n";
        if (onWine() && !c.foundOnWine) {
            EXPECT_EQ(result.exitStatus, 255);
            EXPECT_EQ(result.out, bannerText());
            expectLog(result, pathLine + "Error! Configuration Store not found!\n");
            EXPECT_EQ(readFile(station.host(path)), storeBefore);
            EXPECT_FALSE(fs::exists(station.host(c.folder + "\\ternix")));
        } else {
            EXPECT_EQ(result.exitStatus, 0);
            std::string backup = c.folder + "\\ternix\\IviConfigurationStore-1.bak";
            expectLog(result, pathLine + "Configuration Store backup created: '" +
                                  inToolText(backup) + "'\n" +
                                  "IviConfig_Initialize(&hCfg): ok\n"
                                  "IviConfig_Deserialize(hCfg, cfgStorePath): ok\n"
                                  "IviConfig_GetConfigStoreSoftwareModuleCollection(hCfg, "
                                  "&hSmCol): ok\n"
                                  "IviConfig_GetConfigStorePublishedAPICollection(hCfg, "
                                  "&hPapiCol): ok\n"
                                  "IviConfig_GetSoftwareModuleCount(hSmCol, &cnt): ok\n"
                                  "Number of Software Modules: 2\n"
                                  "\nRemoving Software Module acme34...\n"
                                  "IviConfig_DestroySoftwareModule(hSmCol, smHnd): ok\n"
                                  "IviConfig_Serialize(hCfg, cfgStorePath): ok\n"
                                  "Software Module acme34 removed.\n"
                                  "\nDONE\n");
            EXPECT_EQ(describe(readStore(station.host(path))), describe({{}, {{.name = "zeta9"}}}));
            EXPECT_EQ(readFile(station.host(backup)), storeBefore);
        }
    }
}

// The module's name and description come from the source file in UTF-8, show in the log as the
// tool writes texts, land in the master in UTF-8, and the name typed on the command line finds
// the module again.
TEST_F(CodePageTest, AModuleNamedBeyondAsciiIsImportedShownAndRemoved)
{
    const ModuleSpec module = {.name = "prüf34", .description = "Prüfgerät für Spannungen"};
    const std::vector<ComponentSpec> components = {stringComponent("Bereich", "±10 V")};
    ModuleSpec withComponents = module;
    withComponents.components = components;
    installMaster({{}, {{.name = "acme34"}}});
    writeStore(station.host(sourcePath), {{}, {withComponents}});

    RunResult imported = station.run({sourcePath});

    EXPECT_EQ(imported.exitStatus, 0);
    expectLog(imported,
              openingLines(1) + inToolText(sourceOpening() + publishedAPIsHeading() +
                                           moduleSection(module) + componentsSection(components) +
                                           referencesHeading() + successfulEnd()));
    EXPECT_EQ(describe(readStore(master())), describe({{}, {{.name = "acme34"}, withComponents}}));

    RunResult removed = station.run({"remove", "prüf34"});

    EXPECT_EQ(removed.exitStatus, 0);
    expectLog(removed, openingLines(2, 2) + inToolText("\nRemoving Software Module prüf34...\n") +
                           "IviConfig_DestroySoftwareModule(hSmCol, smHnd): ok\n"
                           "IviConfig_Serialize(hCfg, cfgStorePath): ok\n" +
                           inToolText("Software Module prüf34 removed.\n") + "\nDONE\n");
    EXPECT_EQ(describe(readStore(master())), describe({{}, {{.name = "acme34"}}}));
}

// What Windows' best fit of the code page 1252 could make of "Łódź": decoys that a name or path
// typed as "Łódź" must never reach.
const std::vector<std::string> bestFitsOfLodz = {"Lodz", "Lódz"};

// A command-line argument that the code page cannot carry is refused before anything is touched
// (no backup, no log.txt, no call of the library), as the usage errors are: the C runtime would
// have handed over its look-alike, and with it removed another module or imported another file.
// On POSIX the arguments are UTF-8 and name exactly what was typed.
TEST_F(CodePageTest, AnArgumentBeyondTheCodePageIsRefusedNotReplaced)
{
    struct Case {
        const char *what;
        std::vector<std::string> arguments;
        std::string error;
        StoreSpec masterOnPosix;
    };
    StoreSpec stored = {{}, {{.name = "acme34"}, {.name = "Łódź34"}}};
    for (const std::string &decoy : bestFitsOfLodz) {
        stored.modules.push_back({.name = decoy + "34"});
        writeStore(station.host("C:\\drivers\\" + decoy + ".xml"), {{}, {{.name = "decoy"}}});
    }
    writeStore(station.host("C:\\drivers\\Łódź.xml"), {{}, {{.name = "imported"}}});
    StoreSpec withoutLodz = stored;
    withoutLodz.modules.erase(withoutLodz.modules.begin() + 1);
    StoreSpec withImported = stored;
    withImported.modules.push_back({.name = "imported"});
    const Case cases[] = {
        {"a module name",
         {"remove", "Łódź34"},
         "Error! The Software Module name cannot be written in the station's code page; nothing "
         "was changed.\n",
         withoutLodz},
        {"a source file path",
         {"C:\\drivers\\Łódź.xml"},
         "Error! The source XML file path cannot be written in the station's code page; nothing "
         "was changed.\n",
         withImported},
    };
    const std::string callLog = "C:\\calls.txt";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(station.host(backupFolderPath));
        fs::remove(master());
        installMaster(stored);
        std::string before = readFile(master());
        writeFile(station.work / "log.txt", "an earlier run\n");

        RunResult result =
            station.run(c.arguments, {{"IVICONFIG_CALL_LOG", station.faultSettingPath(callLog)}});

        if (!onWine()) {
            EXPECT_EQ(result.exitStatus, 0);
            EXPECT_EQ(describe(readStore(master())), describe(c.masterOnPosix));
            continue;
        }
        EXPECT_EQ(result.exitStatus, 255);
        EXPECT_EQ(result.out, bannerText());
        EXPECT_EQ(result.err, c.error);
        EXPECT_EQ(result.log, "an earlier run\n");
        EXPECT_FALSE(fs::exists(station.host(callLog))) << readFile(station.host(callLog));
        EXPECT_FALSE(fs::exists(station.host(backupFolderPath)));
        EXPECT_EQ(readFile(master()), before);
    }
}

// kestrum-store refuses such an argument too, as a wrong command line, rather than show, compare
// or restore what its look-alike names; a name the code page carries is shown.
TEST_F(CodePageTest, AStoreToolArgumentBeyondTheCodePageIsRefusedNotReplaced)
{
    StoreSpec stored = {{}, {{.name = "prüf34"}, {.name = "Łódź34"}}};
    for (const std::string &decoy : bestFitsOfLodz)
        stored.modules.push_back({.name = decoy + "34"});
    installMaster(stored);
    std::string before = readFile(master());
    for (const char *name : {"prüf34", "Łódź34"}) {
        SCOPED_TRACE(name);

        RunResult result = station.runStore({"show", name});

        if (onWine() && std::string(name) == "Łódź34")
            expectUsageError(result, "argument 2 cannot be written in the station's code page");
        else
            expectRun(result, 0, shownBareModule(inToolText(name), ""));
    }
    EXPECT_EQ(readFile(master()), before);
}

// A value that the code page cannot carry fails its read with a text that says so, and the
// import fails without writing the master; on POSIX it is imported as it is.
TEST_F(CodePageTest, AValueBeyondTheCodePageIsRefusedNotReplaced)
{
    const ModuleSpec module = {.name = "lodz34", .description = "Łódź"};
    installMaster({{}, {}});
    std::string before = readFile(master());
    writeStore(station.host(sourcePath), {{}, {module}});

    RunResult result = station.run({sourcePath});

    if (!onWine()) {
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(describe(readStore(master())), describe({{}, {module}}));
        return;
    }
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(result.out, bannerText() + pausePrompt());
    ModuleSpec asRead = module;
    asRead.description = "";
    std::string moduleLines = moduleSection(asRead);
    std::string descriptionLine = "- Description: \n";
    moduleLines.insert(
        moduleLines.find(descriptionLine),
        "*** Error at: IviConfig_GetSoftwareModulePropertyViString(hSm, "
        "IVICONFIG_VAL_CONFIG_COMPONENT_DESCRIPTION, sizeof(value)-1, value)\n"
        "*** IviConfig_GetSoftwareModulePropertyViString: the description holds the character "
        "U+0141, which the ANSI code page 1252 cannot carry\n");
    expectLog(result, openingLines(0) + sourceOpening() + publishedAPIsHeading() + moduleLines +
                          componentsSection({}) + referencesHeading() + "\nFAILED\n");
    EXPECT_EQ(readFile(master()), before);
}

} // namespace
