// Failed imports: each report form says what it must, and a failed run never touches the master.
#include "import_transcript.h"
#include "tool_test.h"

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

const std::string sourcePath = "C:\\drivers\\acme34.xml";
// The same entry serves as a source's Published API and as the master's.
const PublishedAPISpec dmm = {"IviDmm", "IVI-C", 4, 1};

// For example, errorReport("f(x)", "bad") gives "*** Error at: f(x)\n*** bad\n".
std::string errorReport(const std::string &callText, const std::string &errorText)
{
    return "*** Error at: " + callText + "\n*** " + errorText + "\n";
}

// This is the report the tool writes when the fault library fails the named call.
std::string injected(const std::string &callText)
{
    return errorReport(callText, "injected failure");
}

// The tool writes this line before FAILED when the master did not load, or did not count, cleanly.
std::string notWrittenBack()
{
    return "Error! Configuration Store not written back: it did not open cleanly.\n";
}

// The text is inserted after the first occurrence only. If the line is missing, a failure is
// recorded and the text comes back unchanged, so the log comparison fails too and shows the whole
// log.
std::string insertedAfter(std::string text, const std::string &line, const std::string &insert)
{
    size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    if (at != std::string::npos)
        text.insert(at + line.size(), insert);
    return text;
}

class ImportFailureTest : public ToolTest
{
  protected:
    // This is the master text just before the run. Each failing test expects to find it unchanged.
    std::string before;

    // The master is installed before the source is written, and before is read last, so it holds
    // the master exactly as the run will find it.
    void prepare(const StoreSpec &masterStore, const StoreSpec &source)
    {
        installMaster(masterStore);
        writeStore(station.host(sourcePath), source);
        before = readFile(master());
    }
};

// The error text of the source's load.
std::string deserializeError(const RunResult &result)
{
    // This takes the rest of the line after the first load report of the source, or "" if there is
    // none.
    std::string deserializeReport = "*** Error at: IviConfig_Deserialize(hCfg, fn)\n*** ";
    size_t at = result.err.find(deserializeReport);
    if (at == std::string::npos)
        return "";
    std::string errorLine = result.err.substr(at + deserializeReport.size());
    return errorLine.substr(0, errorLine.find('\n'));
}

TEST_F(ImportFailureTest, AMissingSourceIsReportedAtEveryStepAndFails)
{
    installMaster({{dmm}, {{.name = "zeta9"}}});
    before = readFile(master());
    // No source file is written, so loading the source fails.
    RunResult result = station.run({sourcePath});
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(result.out, bannerText() + pausePrompt());
    expectLog(result, unloadableSourceLog());
    EXPECT_NE(deserializeError(result).find(sourcePath), std::string::npos)
        << "the error text names the source file";
    EXPECT_EQ(readFile(master()), before);
    // Even with the source missing, backup 1 exists and equals the master.
    EXPECT_EQ(readFile(backup(1)), before);
}

// A FIFO once hung the run after the backup when no program wrote it, and was read as an empty
// file when one did; a device such as /dev/zero never ends.
TEST_F(ImportFailureTest, ASourceThatIsNoRegularFileIsRefusedAtOnce)
{
    if (stationTarget() != StationTarget::posix)
        GTEST_SKIP() << "FIFOs and devices are POSIX means";
    installMaster({{dmm}, {{.name = "zeta9"}}});
    before = readFile(master());
    fs::path source = station.host(sourcePath);
    fs::create_directories(source.parent_path());
    struct Case {
        const char *what;
        std::function<int()> make; // answers a file descriptor to close after the run, or -1
        const char *reason;
    };
    const Case cases[] = {
        {"a FIFO that no program writes",
         [&] { return ::mkfifo(source.c_str(), 0600) == 0 ? -1 : -2; },
         "it is a pipe, not a regular file"},
        {"a FIFO holding a whole store from a writer",
         [&] {
             if (::mkfifo(source.c_str(), 0600) != 0)
                 return -2;
             // Opening the FIFO for reading and writing does not wait for a reader, so the whole
             // store can be put into the pipe before the run starts.
             int writer = ::open(source.c_str(), O_RDWR | O_NONBLOCK);
             std::string text = "<ConfigurationStore><SoftwareModules><SoftwareModule "
                                "name=\"m\"/></SoftwareModules></ConfigurationStore>";
             if (writer >= 0 && ::write(writer, text.data(), text.size()) < 0)
                 return -2;
             // The descriptor stays open through the run, so the FIFO has a writer and the data
             // stays in it.
             return writer;
         },
         "it is a pipe, not a regular file"},
        {"a link to /dev/zero",
         [&] {
             // The source path becomes a link to a device whose reads never end.
             fs::create_symlink("/dev/zero", source);
             return -1;
         },
         "it is a device, not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // This clears what the previous case left at the source path.
        fs::remove(source);
        int keptOpen = c.make();
        ASSERT_NE(keptOpen, -2);
        RunResult result = station.run({sourcePath});
        // The writer is closed only after the run has ended.
        if (keptOpen >= 0)
            ::close(keptOpen);
        EXPECT_EQ(result.exitStatus, 255);
        expectLog(result, unloadableSourceLog());
        EXPECT_EQ(deserializeError(result),
                  "IviConfig_Deserialize: cannot open '" + sourcePath + "': " + c.reason);
        EXPECT_EQ(readFile(master()), before);
        EXPECT_EQ(readFile(backup(1)), before);
        fs::remove_all(master().parent_path() / "ternix");
    }
}

// A source of 1 TB that takes no room on disk (a sparse file) once ended the run "out of
// memory": it is refused as too large before anything is reserved for it.
TEST_F(ImportFailureTest, ASourceLargerThanAStoreMayBeIsRefusedAsTooLarge)
{
    installMaster({{dmm}, {{.name = "zeta9"}}});
    before = readFile(master());
    fs::path source = station.host(sourcePath);
    fs::create_directories(source.parent_path());
    writeFile(source, "<ConfigurationStore>");
    // 1 << 40 is 1099511627776 bytes, the size the message names. resize_file extends the file
    // without writing the added bytes.
    fs::resize_file(source, std::uintmax_t(1) << 40);
    RunResult result = station.run({sourcePath});
    EXPECT_EQ(result.exitStatus, 255);
    expectLog(result, unloadableSourceLog());
    // The limit in the message, 1073741824, is 1 << 30 bytes.
    EXPECT_EQ(deserializeError(result),
              "IviConfig_Deserialize: '" + sourcePath +
                  "' is too large: it has 1099511627776 bytes, and a store file may have at most "
                  "1073741824 (1 GiB)");
    EXPECT_EQ(readFile(master()), before);
}

TEST_F(ImportFailureTest, AFailureDeepInTheTreeFailsTheRunAndTheRestIsStillCopied)
{
    // Deep sits two structures down, and After follows at the top level, after the failure.
    std::vector<ComponentSpec> source = {
        structure("Outer", {structure("Inner", {stringComponent("Deep", "v")})}),
        integerComponent("After", 5),
    };
    prepare({{}, {}}, {{}, {{.name = "m", .components = source}}});
    // Reads of texts so far: each structure's type, name and four texts; Deep's type, value,
    // name; the sixteenth is Deep's description.
    RunResult result = station.run(
        {sourcePath},
        {{"IVICONFIG_FAIL_OPERATION", "IviConfig_GetDataComponentPropertyViString#16"}});
    EXPECT_EQ(result.exitStatus, 255);
    // The injected report lands right after Deep's name line. The rest of the section, After
    // included, stays as in a clean copy.
    std::string components =
        insertedAfter(componentsSection(source), "- Name: Deep\n",
                      injected("IviConfig_GetDataComponentPropertyViString(dataComponent, "
                               "IVICONFIG_VAL_DATA_COMPONENT_DESCRIPTION, sizeof(description)-1, "
                               "description)"));
    expectLog(result, openingLines(0) + sourceOpening() + publishedAPIsHeading() +
                          moduleSection({.name = "m"}) + components + referencesHeading() +
                          "\nFAILED\n");
    // Everything after the failure is copied, yet a failed run writes nothing to the master.
    EXPECT_EQ(readFile(master()), before);
}

TEST_F(ImportFailureTest, AFailedSearchCountDropsTheReferenceWithoutFailing)
{
    // The module references dmm, which the source also publishes, so the copy of references runs a
    // search for it.
    prepare({{}, {}}, {{dmm}, {{.name = "m", .references = {dmm}}}});
    // Counts: the source's Published APIs, the source module's references, then the search's.
    RunResult result = station.run(
        {sourcePath}, {{"IVICONFIG_FAIL_OPERATION", "IviConfig_GetPublishedAPICount#3"}});
    // A failed count in the search ends the run DONE with exit status 0.
    EXPECT_EQ(result.exitStatus, 0);
    // The item read succeeds, then the injected count report follows at searchHere. No reference
    // entry is listed for it.
    expectLog(result,
              openingLines(0) + sourceOpening() + publishedAPIsHeading() + publishedAPIEntry(dmm) +
                  moduleSection({.name = "m"}) + componentsSection({}) + referencesHeading() +
                  "IviConfig_GetPublishedAPIItemByIndex(hSmPapiCol, i+1, &hSmPapi): ok\n" +
                  injected("IviConfig_GetPublishedAPICount(searchHere, &count)") + successfulEnd());
    // The master gains dmm and module m, but m keeps no reference.
    EXPECT_EQ(describe(readStore(master())), describe({{dmm}, {{.name = "m"}}}));
}

TEST_F(ImportFailureTest, AFailedReadInTheSearchIsReportedOnlyAndMatchesNothing)
{
    prepare({{}, {}}, {{dmm}, {{.name = "m", .references = {dmm}}}});
    // Text reads of Published APIs: the copied entry's name and type, then the search's.
    RunResult result =
        station.run({sourcePath},
                    {{"IVICONFIG_FAIL_OPERATION", "IviConfig_GetPublishedAPIPropertyViString#3"}});
    EXPECT_EQ(result.exitStatus, 0);
    // The entry is listed, then the search's name read fails at searchWhat, so the reference
    // matches nothing.
    expectLog(result, openingLines(0) + sourceOpening() + publishedAPIsHeading() +
                          publishedAPIEntry(dmm) + moduleSection({.name = "m"}) +
                          componentsSection({}) + referencesHeading() + referenceEntry(1, false) +
                          injected("IviConfig_GetPublishedAPIPropertyViString(searchWhat, "
                                   "IVICONFIG_VAL_PUBLISHED_API_NAME, sizeof(name1)-1, name1)") +
                          successfulEnd());
    // As in the failed count above, m reaches the master without its reference.
    EXPECT_EQ(describe(readStore(master())), describe({{dmm}, {{.name = "m"}}}));
}

// A version number that the new entry does not take is reported, and the run fails.
TEST_F(ImportFailureTest, AFailedVersionOfACopiedPublishedApiIsReportedAndFails)
{
    prepare({{}, {}}, {{dmm}, {{.name = "m"}}});
    // Going by the injected call text, the second ViInt32 set of the entry is its minor version.
    RunResult result = station.run(
        {sourcePath}, {{"IVICONFIG_FAIL_OPERATION", "IviConfig_SetPublishedAPIPropertyViInt32#2"}});
    EXPECT_EQ(result.exitStatus, 255);
    // The report follows the entry at once, and the copy goes on through the module before the run
    // ends FAILED.
    expectLog(result, openingLines(0) + sourceOpening() + publishedAPIsHeading() +
                          publishedAPIEntry(dmm) +
                          injected("IviConfig_SetPublishedAPIPropertyViInt32(hTargetPapi, "
                                   "IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION, minor)") +
                          moduleSection({.name = "m"}) + componentsSection({}) +
                          referencesHeading() + "\nFAILED\n");
    EXPECT_EQ(readFile(master()), before);
}

TEST_F(ImportFailureTest, AFailedWriteBackLeavesTheMasterAsItWas)
{
    prepare({{}, {{.name = "zeta9"}}}, {{dmm}, {{.name = "m"}}});
    // Everything is copied before the write-back, so only the write-back fails.
    RunResult result =
        station.run({sourcePath}, {{"IVICONFIG_FAIL_OPERATION", "IviConfig_Serialize"}});
    EXPECT_EQ(result.exitStatus, 255);
    expectLog(result, openingLines(1) + sourceOpening() + publishedAPIsHeading() +
                          publishedAPIEntry(dmm) + moduleSection({.name = "m"}) +
                          componentsSection({}) + referencesHeading() +
                          injected("IviConfig_Serialize(hCfg, cfgStorePath)") + "\nFAILED\n");
    EXPECT_EQ(readFile(master()), before);
}

TEST_F(ImportFailureTest, AMasterThatDidNotOpenCleanlyIsNeverWrittenBack)
{
    prepare({{}, {{.name = "zeta9"}}}, {{dmm}, {{.name = "m"}}});
    RunResult result = station.run(
        {sourcePath}, {{"IVICONFIG_FAIL_OPERATION", "IviConfig_GetSoftwareModuleCount#1"}});
    EXPECT_EQ(result.exitStatus, 255);
    std::string opening = openingLines(0);
    std::string countTrace = "IviConfig_GetSoftwareModuleCount(hSmCol, &cnt): ok\n";
    // The first module count lies in the master's opening, so its ok trace line is swapped for the
    // injected report.
    opening.replace(opening.find(countTrace), countTrace.size(),
                    injected("IviConfig_GetSoftwareModuleCount(hSmCol, &cnt)"));
    // The import still runs in full, then the write-back is refused and the run fails.
    expectLog(result, opening + sourceOpening() + publishedAPIsHeading() + publishedAPIEntry(dmm) +
                          moduleSection({.name = "m"}) + componentsSection({}) +
                          referencesHeading() + notWrittenBack() + "\nFAILED\n");
    EXPECT_EQ(readFile(master()), before);
}

// The same where users meet it: a master file cut short, which the server cannot load. The
// import goes on into the empty store the server then holds, and none of it reaches the file.
TEST_F(ImportFailureTest, AMasterThatDoesNotLoadIsNeverWrittenOver)
{
    writeStore(station.host(sourcePath), {{dmm}, {{.name = "m"}}});
    installMaster({{dmm}, {{.name = "zeta9"}}});
    std::string whole = readFile(master());
    // Cutting the text in half keeps the file from loading. before holds the cut text, which must
    // survive as it is.
    before = whole.substr(0, whole.size() / 2);
    writeFile(master(), before);
    RunResult result = station.run({sourcePath});
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(result.out, bannerText() + pausePrompt());
    std::string opening = openingLines(0);
    std::string loadTrace = "IviConfig_Deserialize(hCfg, cfgStorePath): ok\n";
    // The ok trace of the master's load gives way to its error report.
    opening.replace(opening.find(loadTrace), loadTrace.size(),
                    "*** Error at: IviConfig_Deserialize(hCfg, cfgStorePath)\n" + anyErrorText);
    expectLog(result, opening + sourceOpening() + publishedAPIsHeading() + publishedAPIEntry(dmm) +
                          moduleSection({.name = "m"}) + componentsSection({}) +
                          referencesHeading() + notWrittenBack() + "\nFAILED\n");
    // The cut file is still there byte for byte, and no store was written over it.
    EXPECT_EQ(readFile(master()), before);
}

} // namespace

namespace
{

// This fixture has ImportFailureTest's prepare and before under a name of its own.
class UnsupportedTypeTest : public ImportFailureTest
{
};

TEST_F(UnsupportedTypeTest, TypeTextsAreComparedExactly)
{
    installMaster({{}, {{.name = "zeta9"}}});
    before = readFile(master());
    // The XML is written by hand, so the type texts can differ from the accepted ones only by
    // case, by a trailing space, or by being unknown.
    writeFile(station.host(sourcePath),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<ConfigurationStore formatVersion=\"1\">\n"
              "  <SoftwareModules>\n"
              "    <SoftwareModule name=\"m\">\n"
              "      <DataComponent name=\"Lower\" type=\"string\" value=\"a\"/>\n"
              "      <DataComponent name=\"Blank\" type=\"Structure \"/>\n"
              "      <DataComponent name=\"Other\" type=\"Text\"/>\n"
              "      <DataComponent name=\"Kept\" type=\"Integer\" value=\"3\"/>\n"
              "    </SoftwareModule>\n"
              "  </SoftwareModules>\n"
              "</ConfigurationStore>\n");
    RunResult result = station.run({sourcePath});
    EXPECT_EQ(result.exitStatus, 255);
    // Each unsupported component is logged NOT SUPPORTED with its name, and Kept is still copied.
    // substr cuts the heading off Kept's own copy, so that copy continues under the one heading
    // written above.
    expectLog(result,
              openingLines(1) + sourceOpening() + publishedAPIsHeading() +
                  moduleSection({.name = "m"}) + "\n\n\nData components:\n" +
                  "\n\n>>> copyDataComponentCollection <<<\n" +
                  "\n- Type: string\nNOT SUPPORTED\n- Name: Lower\n" +
                  "\n- Type: Structure \nNOT SUPPORTED\n- Name: Blank\n" +
                  "\n- Type: Text\nNOT SUPPORTED\n- Name: Other\n" +
                  collectionCopy({integerComponent("Kept", 3)})
                      .substr(std::string("\n\n>>> copyDataComponentCollection <<<\n").size()) +
                  referencesHeading() + "\nFAILED\n");
    // A module with unsupported components fails the run, and the master stays as it was.
    EXPECT_EQ(readFile(master()), before);
}

} // namespace
