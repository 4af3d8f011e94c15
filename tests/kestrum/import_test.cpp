// Import mode from end to end: what the log says, and what the master holds afterwards.
#include "import_transcript.h"
#include "tool_test.h"

namespace fs = std::filesystem;

namespace
{

// Path of the source store on the station. `installSource` writes the source there through
// `station.host`, and `import` passes it to the tool as its only argument.
const std::string sourcePath = "C:\\drivers\\acme34.xml";
// Published API specs are given as name, type, major and minor version; the log prints dmm as
// "Version: 4.1".
const PublishedAPISpec dmm = {"IviDmm", "IVI-C", 4, 1};
const PublishedAPISpec driver = {"IviDriver", "IVI-C", 1, 0};

// Builds a module that sets every module field and uses each component kind. It has a string
// component with every optional property filled, and a structure holding an integer, a real and a
// boolean. Every property therefore shows up in the log and in the stored master.
ModuleSpec acmeModule()
{
    ComponentSpec resource = stringComponent("Resource", "GPIB0::22::INSTR");
    resource.description = "VISA resource";
    resource.usedInSession = "Required";
    resource.helpFilePath = "acme34.chm";
    resource.swModuleKey = "res";
    resource.helpContextId = 12;
    resource.readOnly = true;
    // The children are copied and logged in this order: Count, Range, AutoZero.
    ComponentSpec channels =
        structure("Channels", {integerComponent("Count", 2), realComponent("Range", 10.5),
                               booleanComponent("AutoZero", true)});
    channels.description = "Input channels";
    channels.helpContextId = 7;
    ModuleSpec m = {.name = "acme34",
                    .description = "Acme 34 DMM",
                    .path32 = "acme34.dll",
                    .path64 = "acme34_64.dll",
                    .prefix = "acme34",
                    .progId = "Acme.34",
                    .models = "A34,A34B"};
    // The references are resolved in this order, dmm first and then driver, as the literal
    // transcript below shows.
    m.references = {dmm, driver};
    m.components = {resource, channels};
    return m;
}

// A placeholder that the copy leaves in a structure it could not empty.
ComponentSpec placeholder()
{
    return stringComponent("DUMMY", "");
}

// Each test installs a master and a source, runs one import, then checks the exit status, the log
// and what the master holds, compared through `describe`.
class ImportTest : public ToolTest
{
  protected:
    void installSource(const StoreSpec &source) const
    {
        writeStore(station.host(sourcePath), source);
    }

    // `faults` are named settings, such as the operation to fail and the status it returns. With
    // none, the run is undisturbed.
    RunResult import(const FaultSettings &faults = {}) const
    {
        return station.run({sourcePath}, faults);
    }

    // Imports a module "m" of the source's components into an empty master: a clean run, logged
    // in whole, after which the master holds the module with the `stored` components.
    void expectCleanImportOfComponents(const std::vector<ComponentSpec> &source,
                                       const std::vector<ComponentSpec> &stored) const
    {
        // The master starts with no Published APIs and no modules, so the opening lines are built
        // for zero modules.
        installMaster({{}, {}});
        installSource({{}, {{.name = "m", .components = source}}});
        RunResult result = import();
        EXPECT_EQ(result.exitStatus, 0);
        // Nothing sits between the Published APIs heading and the module section, because the
        // source holds no Published API. The references section has no entries for the same
        // reason.
        expectLog(result, openingLines(0) + sourceOpening() + publishedAPIsHeading() +
                              moduleSection({.name = "m"}) + componentsSection(source) +
                              referencesHeading() + successfulEnd());
        // The source's components and the stored ones can differ, as with the placeholders a
        // structure keeps, so the caller gives both.
        EXPECT_EQ(describe(readStore(master())),
                  describe({{}, {{.name = "m", .components = stored}}}));
    }
};

// The transcript is written out in full here rather than built from helpers, so this test pins the
// exact text the helpers produce elsewhere.
TEST_F(ImportTest, ImportsANewModuleWithItsWholeTree)
{
    // The master already holds driver but not dmm. So dmm is created, while driver's creation
    // reports an existing entry and the tool logs the note to disregard that error.
    installMaster({{driver}, {{.name = "zeta9"}}});
    installSource({{dmm, driver}, {acmeModule()}});
    RunResult result = import();
    EXPECT_EQ(result.exitStatus, 0);
    // Standard output carries only the banner; the step-by-step log is checked separately.
    EXPECT_EQ(result.out, bannerText());
    // The opening lines are built for one module, because the master holds one: zeta9.
    expectLog(result,
              openingLines(1) +
                  "\nAdding new Software Module...\n"
                  "IviConfig_Initialize(&hCfg): ok\n"
                  "IviConfig_Deserialize(hCfg, fn): ok\n"
                  "IviConfig_GetConfigStoreSoftwareModuleCollection(hCfg, &hSmCol): ok\n"
                  "IviConfig_GetConfigStorePublishedAPICollection(hCfg, &hPapiCol): ok\n"
                  "IviConfig_GetSoftwareModuleItemByIndex(hSmCol, 1, &hSm): ok\n"
                  "\n\n\nPublished APIs:\n"
                  "IviConfig_GetPublishedAPICount(hPapiCol, &count): ok\n"
                  "IviConfig_GetPublishedAPIItemByIndex(hPapiCol, i+1, &hPapi): ok\n"
                  "- Name: IviDmm\n"
                  "- Type: IVI-C\n"
                  "- Version: 4.1\n"
                  "IviConfig_GetPublishedAPIItemByIndex(hPapiCol, i+1, &hPapi): ok\n"
                  "- Name: IviDriver\n"
                  "- Type: IVI-C\n"
                  "- Version: 1.0\n"
                  "IviConfig_DestroyPublishedAPI(hTargetPapiCol, hTargetPapi): ok\n"
                  "  The Published API already exists, nothing to do (disregard error above).\n"
                  "\n\n\nSoftware Module:\n"
                  "- Name: acme34\n"
                  "  Creating acme34...\n"
                  "IviConfig_CreateSoftwareModule(hTargetSmCol, value, &hTargetSm): ok\n"
                  "- Description: Acme 34 DMM\n"
                  "- Module Path 32: acme34.dll\n"
                  "- Module Path 64: acme34_64.dll\n"
                  "- Prefix: acme34\n"
                  "- ProgId: Acme.34\n"
                  "- Supported Instr Models: A34,A34B\n"
                  "- Qualified Class Name: \n"
                  "\n\n\nData components:\n"
                  "\n\n>>> copyDataComponentCollection <<<\n"
                  "\n- Type: String\n"
                  "- Value: GPIB0::22::INSTR\n"
                  "- Name: Resource\n"
                  "- Description: VISA resource\n"
                  "- Used in session: Required\n"
                  "- Help file path: acme34.chm\n"
                  "- Software Module key: res\n"
                  "- Help context ID: 12\n"
                  "- Read-only: 1\n"
                  "\n- Type: Structure\n"
                  "\n\n>>> copyDataComponentCollection <<<\n"
                  "\n- Type: Integer\n"
                  "- Value: 2\n"
                  "- Name: Count\n"
                  "- Description: \n"
                  "- Used in session: \n"
                  "- Help file path: \n"
                  "- Software Module key: \n"
                  "- Help context ID: 0\n"
                  "- Read-only: 0\n"
                  "\n- Type: Real\n"
                  "- Value: 10.500000\n"
                  "- Name: Range\n"
                  "- Description: \n"
                  "- Used in session: \n"
                  "- Help file path: \n"
                  "- Software Module key: \n"
                  "- Help context ID: 0\n"
                  "- Read-only: 0\n"
                  "\n- Type: Boolean\n"
                  "- Value: 1\n"
                  "- Name: AutoZero\n"
                  "- Description: \n"
                  "- Used in session: \n"
                  "- Help file path: \n"
                  "- Software Module key: \n"
                  "- Help context ID: 0\n"
                  "- Read-only: 0\n"
                  "\n\n\nPublished API references:\n"
                  "IviConfig_GetSoftwareModulePublishedAPICollection(hSm, &hSmPapiCol): ok\n"
                  "IviConfig_GetSoftwareModulePublishedAPICollection(hTargetSm, "
                  "&hTargetSmPapiCol): ok\n"
                  "IviConfig_GetPublishedAPICount(hSmPapiCol, &count): ok\n"
                  "IviConfig_GetPublishedAPIItemByIndex(hSmPapiCol, i+1, &hSmPapi): ok\n"
                  "IviConfig_GetPublishedAPICount(searchHere, &count): ok\n"
                  "IviConfig_GetPublishedAPIItemByIndex(searchHere, i+1, &h): ok\n"
                  "IviConfig_GetPublishedAPIItemByIndex(searchHere, i+1, &h): ok\n"
                  "IviConfig_AddPublishedAPIReference(hTargetSmPapiCol, foundInTarget): ok\n"
                  "IviConfig_GetPublishedAPIItemByIndex(hSmPapiCol, i+1, &hSmPapi): ok\n"
                  "IviConfig_GetPublishedAPICount(searchHere, &count): ok\n"
                  "IviConfig_GetPublishedAPIItemByIndex(searchHere, i+1, &h): ok\n"
                  "IviConfig_AddPublishedAPIReference(hTargetSmPapiCol, foundInTarget): ok\n"
                  "IviConfig_Serialize(hCfg, cfgStorePath): ok\n"
                  "\nDONE\n");
    // New entries are appended, not sorted. dmm lands after the existing driver, and acme34 after
    // zeta9.
    EXPECT_EQ(describe(readStore(master())),
              describe({{driver, dmm}, {{.name = "zeta9"}, acmeModule()}}));
}

// The old module's description, prefix, Legacy component and reference to driver must all be gone
// afterwards, not merged with the fresh module.
TEST_F(ImportTest, ReplacesTheModuleOfTheSameNameAsAWhole)
{
    ModuleSpec old = {.name = "acme34", .description = "old driver", .prefix = "old"};
    old.components = {stringComponent("Legacy", "x"), structure("Channels", {})};
    old.references = {driver};
    installMaster({{driver}, {old, {.name = "zeta9"}}});
    ModuleSpec fresh = acmeModule();
    // With no references, the references section stays empty and the master's driver entry is left
    // alone.
    fresh.references = {};
    installSource({{}, {fresh}});
    RunResult result = import();
    EXPECT_EQ(result.exitStatus, 0);
    expectLog(result, openingLines(2) + sourceOpening() + publishedAPIsHeading() +
                          moduleSection(fresh, true) + componentsSection(fresh.components) +
                          referencesHeading() + successfulEnd());
    // The replaced module ends after zeta9 although the old one came first, so replacing means
    // removing and then appending. The driver entry stays even though no module refers to it any
    // more.
    EXPECT_EQ(describe(readStore(master())), describe({{driver}, {{.name = "zeta9"}, fresh}}));
}

// The cases cover zero entries and exactly sixteen, which are not capped, and twenty, which are
// capped. With twenty, the heading notes the cap and only Api1 to Api16 are copied.
TEST_F(ImportTest, CopiesAtMostSixteenPublishedAPIs)
{
    // Each entry gets its own name and major version, so no two are equal.
    auto numbered = [](int count) {
        std::vector<PublishedAPISpec> apis;
        for (int i = 1; i <= count; ++i)
            apis.push_back({"Api" + std::to_string(i), "IVI-C", i, 0});
        return apis;
    };
    struct Case {
        int count;
        bool capped;
    };
    for (Case c : {Case{0, false}, Case{16, false}, Case{20, true}}) {
        SCOPED_TRACE(c.count);
        // The backup folder is cleared so that every case's run again makes its first backup and
        // matches the same opening lines.
        fs::remove_all(station.host(backupFolderPath));
        installMaster({{}, {}});
        installSource({numbered(c.count), {{.name = "m"}}});
        RunResult result = import();
        EXPECT_EQ(result.exitStatus, 0);
        // The copied entries are the first min(count, 16): 0 for 0, 16 for 16, and 16 for 20.
        std::vector<PublishedAPISpec> copied = numbered(std::min(c.count, 16));
        expectLog(result, openingLines(0) + sourceOpening() + publishedAPIsHeading(c.capped) +
                              publishedAPIEntries(copied) + moduleSection({.name = "m"}) +
                              componentsSection({}) + referencesHeading() + successfulEnd());
        EXPECT_EQ(describe(readStore(master())), describe({copied, {{.name = "m"}}}));
    }
}

// A master entry without version numbers equals no other entry: the versioned one of the same
// name and type is added beside it and referred to, while an entry equal to a complete one of
// the master is still found when its version completes it.
TEST_F(ImportTest, APublishedAPIWithoutVersionsInTheMasterBlocksNoVersionOfIt)
{
    // The master is written as raw XML so that its IviDmm entry carries no version attributes at
    // all.
    const std::string unversionedLine =
        "<PublishedAPI id=\"api1\" name=\"IviDmm\" type=\"IVI-C\" />";
    writeFile(master(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<ConfigurationStore formatVersion=\"1\">\n"
                        "  <PublishedAPIs>\n    " +
                            unversionedLine +
                            "\n    <PublishedAPI id=\"api2\" name=\"IviDriver\" type=\"IVI-C\" "
                            "majorVersion=\"1\" minorVersion=\"0\" />\n"
                            "  </PublishedAPIs>\n"
                            "</ConfigurationStore>\n");
    // `installMaster` is not used here, so the station's master store setting is made directly.
    station.setMasterStoreValue(masterStorePath);
    ModuleSpec m = {.name = "m", .references = {dmm, driver}};
    installSource({{dmm, driver}, {m}});
    RunResult result = import();
    EXPECT_EQ(result.exitStatus, 0);
    // dmm does not equal the unversioned entry and is created. driver reports it already exists at
    // the version step. The master then holds the unversioned entry at 1, driver at 2 and dmm at
    // 3, which is what the two reference entries name.
    expectLog(result, openingLines(0) + sourceOpening() + publishedAPIsHeading() +
                          publishedAPIEntry(dmm) + publishedAPIEntry(driver) +
                          alreadyExistsAtVersion() + moduleSection(m) + componentsSection({}) +
                          referencesHeading() + referenceEntry(3, true) + referenceEntry(2, true) +
                          successfulEnd());
    // The fifth field, false, describes an entry without version numbers.
    PublishedAPISpec unversioned = {"IviDmm", "IVI-C", 0, 0, false};
    EXPECT_EQ(describe(readStore(master())), describe({{unversioned, driver, dmm}, {m}}));
    // The unversioned entry survives byte for byte in the saved file.
    EXPECT_NE(readFile(master()).find(unversionedLine), std::string::npos);
}

// Version 4.0 and 4.1 differ, so no existing entry is reported. The module's reference goes to
// entry 2, the newly added 4.1.
TEST_F(ImportTest, ANewerVersionOfAPublishedAPIIsAddedBesideTheOlder)
{
    PublishedAPISpec older = {"IviDmm", "IVI-C", 4, 0};
    installMaster({{older}, {}});
    installSource({{dmm}, {{.name = "m", .references = {dmm}}}});
    RunResult result = import();
    EXPECT_EQ(result.exitStatus, 0);
    expectLog(result, openingLines(0) + sourceOpening() + publishedAPIsHeading() +
                          publishedAPIEntry(dmm) + moduleSection({.name = "m"}) +
                          componentsSection({}) + referencesHeading() + referenceEntry(2, true) +
                          successfulEnd());
    EXPECT_EQ(describe(readStore(master())),
              describe({{older, dmm}, {{.name = "m", .references = {dmm}}}}));
}

// Each case makes one step return the given status: the creation, or the first or second call of
// the Int32 setter. Each time the run still ends cleanly and the master ends with no Published API
// at all.
TEST_F(ImportTest, TheServerMayAnswerAlreadyExistsAtEachStep)
{
    struct Case {
        const char *operation;
        std::string lines;
    };
    const Case cases[] = {
        {"IviConfig_CreatePublishedAPI#1", alreadyExistsAtCreation()},
        {"IviConfig_SetPublishedAPIPropertyViInt32#1", alreadyExistsAtVersion()},
        {"IviConfig_SetPublishedAPIPropertyViInt32#2", alreadyExistsAtVersion()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.operation);
        fs::remove_all(station.host(backupFolderPath));
        installMaster({{}, {}});
        installSource({{dmm}, {{.name = "m"}}});
        RunResult result = import(
            {{"IVICONFIG_FAIL_OPERATION", c.operation}, {"IVICONFIG_FAIL_STATUS", "0xBFFA1205"}});
        EXPECT_EQ(result.exitStatus, 0);
        expectLog(result, openingLines(0) + sourceOpening() + publishedAPIsHeading() +
                              publishedAPIEntry(dmm) + c.lines + moduleSection({.name = "m"}) +
                              componentsSection({}) + referencesHeading() + successfulEnd());
        EXPECT_EQ(describe(readStore(master())), describe({{}, {{.name = "m"}}}));
    }
}

// A failed creation is logged, but the run goes on through the module, components and references
// before ending with FAILED. It exits with 255 and shows the pause prompt, and the master file
// stays byte for byte as it was, so nothing is saved.
TEST_F(ImportTest, AFailedCreationOfAPublishedAPIFailsTheRunAndKeepsTheMaster)
{
    installMaster({{driver}, {{.name = "zeta9"}}});
    installSource({{dmm}, {{.name = "m"}}});
    std::string before = readFile(master());
    // No status is set, so the error is logged with the default text "injected failure".
    RunResult result = import({{"IVICONFIG_FAIL_OPERATION", "IviConfig_CreatePublishedAPI"}});
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(result.out, bannerText() + pausePrompt());
    expectLog(result, openingLines(1) + sourceOpening() + publishedAPIsHeading() +
                          publishedAPIEntry(dmm) +
                          "*** Error at: IviConfig_CreatePublishedAPI(hTargetPapiCol, value, "
                          "value2, &hTargetPapi)\n*** injected failure\n" +
                          moduleSection({.name = "m"}) + componentsSection({}) +
                          referencesHeading() + "\nFAILED\n");
    EXPECT_EQ(readFile(master()), before);
}

// Empty keeps its placeholder. OnlyStructures holds only a structure, so its placeholder stays,
// ahead of Inner. StructureFirst gains After and loses its placeholder, while its empty Nested
// keeps one.
TEST_F(ImportTest, NewStructuresLoseTheirPlaceholderOnceASimpleComponentIsIn)
{
    std::vector<ComponentSpec> source = {
        structure("Empty", {}),
        structure("OnlyStructures", {structure("Inner", {integerComponent("Depth", 2)})}),
        structure("StructureFirst", {structure("Nested", {}), stringComponent("After", "a")}),
    };
    std::vector<ComponentSpec> expected = {
        structure("Empty", {placeholder()}),
        structure("OnlyStructures",
                  {placeholder(), structure("Inner", {integerComponent("Depth", 2)})}),
        structure("StructureFirst",
                  {structure("Nested", {placeholder()}), stringComponent("After", "a")}),
    };
    expectCleanImportOfComponents(source, expected);
}

// Source components named DUMMY are never taken for placeholders. This holds at top level, first
// or later in a structure, and as a structure's own name, since the stored components equal the
// source's.
TEST_F(ImportTest, ComponentsNamedLikeThePlaceholderAreCopiedLikeAnyOther)
{
    ComponentSpec dummyValue = stringComponent("DUMMY", "keep me");
    dummyValue.description = "a real setting";
    std::vector<ComponentSpec> source = {
        stringComponent("DUMMY", "top level"),
        structure("SimpleFirst", {dummyValue, integerComponent("Other", 1)}),
        structure("SimpleLater", {integerComponent("Other", 1), dummyValue}),
        structure("StructureNamedDummy", {structure("DUMMY", {booleanComponent("On", true)})}),
    };
    expectCleanImportOfComponents(source, source);
}

// The values cover leading and trailing blanks, XML-special characters, tabs and newlines,
// multi-byte UTF-8, both Int32 limits, 0.1, a huge real and the smallest subnormal double. Only
// the stored values are compared, not the log.
TEST_F(ImportTest, ValuesComeAcrossExactly)
{
    std::vector<ComponentSpec> source = {
        stringComponent("Text", "  blanks, <tags> & \"quotes\"\tand\nlines  "),
        stringComponent("Accents", "Gr\xc3\xbc\xc3\x9f"
                                   "e \xe2\x82\xac"),
        integerComponent("Min", INT32_MIN),
        integerComponent("Max", INT32_MAX),
        booleanComponent("Off", false),
        realComponent("Tenth", 0.1),
        realComponent("Huge", 1e300),
        realComponent("Tiny", 5e-324),
    };
    installMaster({{}, {}});
    installSource({{}, {{.name = "m", .components = source}}});
    RunResult result = import();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(describe(readStore(master())), describe({{}, {{.name = "m", .components = source}}}));
}

// A station's library may lack the setter of real values. The tool still starts, copies every
// component, leaves each real one with the value the server gives a new component, and says so
// once, after the value line of the first real component.
TEST_F(ImportTest, ALibraryWithoutTheRealValueSetterKeepsTheServersValues)
{
    // The station's library lacks the setter of real values.
    station.library = StationLibrary::withoutRealValueSetter;
    ComponentSpec gain = realComponent("Gain", 2.5);
    gain.description = "amplifier gain";
    gain.helpContextId = 4;
    std::vector<ComponentSpec> source = {
        stringComponent("Resource", "GPIB0::22::INSTR"), gain,
        structure("Channels", {realComponent("Range", 10.5), integerComponent("Count", 2)})};
    // The two real components keep the server's value, 0.0: Gain at top level and Range inside
    // Channels. Everything else, including Gain's description and help context ID, is copied.
    std::vector<ComponentSpec> expected = source;
    expected[1].real = 0.0;
    expected[2].children[0].real = 0.0;
    installMaster({{}, {{.name = "zeta9"}}});
    installSource({{}, {{.name = "m", .components = source}}});
    RunResult result = import();
    EXPECT_EQ(result.exitStatus, 0);
    std::string components = componentsSection(source);
    // The warning comes once, right after the value line of Gain, the first real component; Range
    // gets no second warning. The expected log is built by inserting the warning at that point.
    std::string firstRealValue = "\n- Type: Real\n- Value: 2.500000\n";
    components.insert(components.find(firstRealValue) + firstRealValue.size(),
                      "Warning! Real values are not copied: the configuration server library has "
                      "no IviConfig_SetDataComponentPropertyViReal64.\n");
    expectLog(result, openingLines(1) + sourceOpening() + publishedAPIsHeading() +
                          moduleSection({.name = "m"}) + components + referencesHeading() +
                          successfulEnd());
    EXPECT_EQ(describe(readStore(master())),
              describe({{}, {{.name = "zeta9"}, {.name = "m", .components = expected}}}));

    // Removals run on such a library as well.
    RunResult removal = station.run({"remove", "zeta9"});
    // The removal runs on the same library, and its log must end with the removal message and
    // DONE.
    EXPECT_EQ(removal.exitStatus, 0);
    EXPECT_TRUE(removal.err.ends_with("Software Module zeta9 removed.\n\nDONE\n")) << removal.err;
}

// A library installed under its versioned file name alone, as a runtime package has it, is the
// one whose real-value setter the tool finds.
TEST_F(ImportTest, ALibraryUnderItsVersionedNameAloneCopiesRealValues)
{
    // Skipped on non-POSIX targets.
    if (stationTarget() != StationTarget::posix)
        GTEST_SKIP() << "a shared library's versioned file names are a POSIX matter";
    station.library = StationLibrary::versionedNameOnly;
    std::vector<ComponentSpec> source = {realComponent("Gain", 2.5)};
    expectCleanImportOfComponents(source, source);
}

// The eighteen entries differ only by minor version.
TEST_F(ImportTest, ReferencesFollowTheMastersEntries)
{
    // Eighteen Published APIs: the first sixteen are copied, the last two the master holds.
    std::vector<PublishedAPISpec> apis;
    for (int i = 1; i <= 18; ++i)
        apis.push_back({"Api" + std::to_string(i), "IVI-C", 1, i});
    std::vector<PublishedAPISpec> copied(apis.begin(), apis.begin() + 16);
    ModuleSpec m = {.name = "m", .references = apis};
    // The master holds Api17 and Api18 at positions 1 and 2. The sixteen copied entries are
    // appended at 3 to 18, so Api1 to Api16 are referred to as entries 3 to 18 and Api17 and Api18
    // as entries 1 and 2.
    installMaster({{apis[16], apis[17]}, {}});
    installSource({apis, {m}});
    RunResult result = import();
    EXPECT_EQ(result.exitStatus, 0);
    std::string references;
    for (int i = 0; i < 16; ++i)
        references += referenceEntry(3 + i, true);
    references += referenceEntry(1, true) + referenceEntry(2, true);
    expectLog(result, openingLines(0) + sourceOpening() + publishedAPIsHeading(true) +
                          publishedAPIEntries(copied) + moduleSection({.name = "m"}) +
                          componentsSection({}) + referencesHeading() + references +
                          successfulEnd());
    std::vector<PublishedAPISpec> masterAPIs = {apis[16], apis[17]};
    masterAPIs.insert(masterAPIs.end(), copied.begin(), copied.end());
    EXPECT_EQ(describe(readStore(master())), describe({masterAPIs, {m}}));
}

TEST_F(ImportTest, ReferencesWithoutAnEqualEntryAreDropped)
{
    // The seventeenth entry is never copied; the master holds only near matches of it.
    std::vector<PublishedAPISpec> apis;
    for (int i = 1; i <= 16; ++i)
        apis.push_back({"Api" + std::to_string(i), "IVI-C", 1, 0});
    apis.push_back(dmm);
    // Each near match differs from dmm in one respect: the name's case, the type's case, or the
    // minor version. None of them is equal to dmm.
    std::vector<PublishedAPISpec> nearMatches = {
        {"ividmm", "IVI-C", 4, 1}, {"IviDmm", "ivi-c", 4, 1}, {"IviDmm", "IVI-C", 4, 2}};
    installMaster({nearMatches, {}});
    installSource({apis, {{.name = "m", .references = {dmm}}}});
    RunResult result = import();
    EXPECT_EQ(result.exitStatus, 0);
    std::vector<PublishedAPISpec> copied(apis.begin(), apis.begin() + 16);
    // After the copy the master holds 19 entries: the three near matches plus the sixteen copied
    // ones. The single reference entry is logged as not found.
    expectLog(result, openingLines(0) + sourceOpening() + publishedAPIsHeading(true) +
                          publishedAPIEntries(copied) + moduleSection({.name = "m"}) +
                          componentsSection({}) + referencesHeading() + referenceEntry(19, false) +
                          successfulEnd());
    StoreSpec after = readStore(master());
    // The module itself is stored; only its reference is dropped.
    ASSERT_EQ(after.modules.size(), 1u);
    EXPECT_TRUE(after.modules[0].references.empty());
}

} // namespace
