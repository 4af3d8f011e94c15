// Bad input through the tool: each case ends with a clear error and the verdict, and the master
// store is never damaged.
#include "import_transcript.h"
#include "tool_test.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace
{

// Windows-style path of the source store: `station.host` gives the host file behind it, and the
// same text is passed to the tool as its argument.
const std::string sourcePath = "C:\\drivers\\source.xml";
// The published API entry that `SetUp`, and the full-disk test's large master, put into the
// master.
const PublishedAPISpec dmm = {"IviDmm", "IVI-C", 4, 1};

// Wraps module elements in the store's declaration, root and `SoftwareModules` lines. The
// `modules` text must end with a newline, so that the closing lines stay on lines of their own.
std::string storeText(const std::string &modules)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ConfigurationStore formatVersion=\"1\">\n  <SoftwareModules>\n" +
           modules + "  </SoftwareModules>\n</ConfigurationStore>\n";
}

// Opens `depth` Structure data components inside one module before closing any of them, so depth 2
// gives two opening tags and then two closing ones. 10,000 levels is far past the 256 that the
// refusal is expected to name.
std::string nestedStructures(int depth)
{
    std::string text = "<SoftwareModule name=\"deep\">";
    for (int i = 0; i < depth; ++i)
        text += "<DataComponent name=\"s\" type=\"Structure\">";
    for (int i = 0; i < depth; ++i)
        text += "</DataComponent>";
    return storeText(text + "</SoftwareModule>\n");
}

// The line that follows the error report of the call, or "" when the call was not reported.
std::string errorTextOf(const std::string &log, const std::string &callText)
{
    // The error line of the call, followed by the `*** ` that opens the next line. The answer is
    // the rest of that next line. When it is the log's last line and has no newline, `find` gives
    // `npos` and `substr` takes the rest of the log.
    std::string report = "*** Error at: " + callText + "\n*** ";
    size_t at = log.find(report);
    if (at == std::string::npos)
        return "";
    at += report.size();
    return log.substr(at, log.find('\n', at) - at);
}

// Each test starts from a master with the dmm API and the module zeta9. `before` keeps its bytes,
// so a test can prove that the master was not rewritten.
class BadInputTest : public ToolTest
{
  protected:
    std::string before;

    void SetUp() override
    {
        installMaster({{dmm}, {{.name = "zeta9"}}});
        before = readFile(master());
    }

    // No mention of `IviConfig_Serialize` in the error output means the run failed before any
    // write-back was tried. A test that installs another master must reset `before` first.
    void expectFailedAndUntouched(const RunResult &result) const
    {
        EXPECT_EQ(result.exitStatus, 255);
        EXPECT_TRUE(result.err.ends_with("\nFAILED\n")) << result.err;
        EXPECT_EQ(result.err.find("IviConfig_Serialize"), std::string::npos);
        EXPECT_EQ(readFile(master()), before);
    }
};

TEST_F(BadInputTest, SourcesThatDoNotLoadAreRefusedWithTheirReason)
{
    // `make` builds the bad source at the host path. `reasonMentions` is a piece of text that the
    // Deserialize error line must contain.
    struct Case {
        const char *what;
        std::function<void(const fs::path &)> make;
        const char *reasonMentions;
    };
    const Case cases[] = {
        {"malformed XML",
         [](const fs::path &file) {
             writeFile(file, storeText("<SoftwareModule name=\"m\">\n</Software>\n"));
         },
         "line 5"},
        {"a folder", [](const fs::path &file) { fs::create_directories(file); }, "source.xml"},
        {"entity definitions",
         [](const fs::path &file) {
             writeFile(file, "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\">"
                             "<!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>\n"
                             "<ConfigurationStore formatVersion=\"1\"/>\n");
         },
         "line 2"},
        {"structures nested 10,000 deep",
         [](const fs::path &file) { writeFile(file, nestedStructures(10000)); }, "256"},
        {"texts that are not UTF-8",
         [](const fs::path &file) {
             // `\xe9` is a UTF-8 lead byte followed by a quote instead of continuation bytes, so
             // the name is not valid UTF-8.
             writeFile(file, storeText("<SoftwareModule name=\"caf\xe9\"/>\n"));
         },
         "UTF-8"},
        {"an empty file", [](const fs::path &file) { writeFile(file, ""); }, "source.xml"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The folder case leaves a directory at the path, so each case first clears whatever the
        // previous one made.
        fs::remove_all(station.host(sourcePath));
        c.make(station.host(sourcePath));
        RunResult result = station.run({sourcePath});
        expectFailedAndUntouched(result);
        // `fn` is the call text as the tool logs its Deserialize call for a source file.
        std::string reason = errorTextOf(result.err, "IviConfig_Deserialize(hCfg, fn)");
        EXPECT_NE(reason.find(c.reasonMentions), std::string::npos) << reason;
    }
}

TEST_F(BadInputTest, AValueLongerThanTheToolsBufferFailsTheImport)
{
    // A 300-character description. The failing read's reason must state that length.
    writeStore(station.host(sourcePath),
               {{}, {{.name = "m", .description = std::string(300, 'd')}}});
    RunResult result = station.run({sourcePath});
    expectFailedAndUntouched(result);
    std::string reason =
        errorTextOf(result.err, "IviConfig_GetSoftwareModulePropertyViString(hSm, "
                                "IVICONFIG_VAL_CONFIG_COMPONENT_DESCRIPTION, sizeof(value)-1, "
                                "value)");
    EXPECT_NE(reason.find("300"), std::string::npos) << reason;
}

TEST_F(BadInputTest, AHundredMegabyteSourceImportsItsFirstModule)
{
    // The bulk is in a second module, which the import never looks at.
    std::string bulk = "<SoftwareModule name=\"bulk\">\n";
    // `%07d` makes each component name unique. Expanded, a line is 116 characters, which fits
    // `line[128]` with its terminator. The loop therefore adds about 862,000 components to pass
    // 100,000,000 bytes.
    const std::string component =
        "<DataComponent name=\"c%07d\" type=\"String\" value=\"" + std::string(60, 'v') + "\"/>\n";
    char line[128];
    for (int i = 0; bulk.size() < 100u * 1000 * 1000; ++i) {
        std::snprintf(line, sizeof line, component.c_str(), i);
        bulk += line;
    }
    writeFile(station.host(sourcePath),
              storeText("<SoftwareModule name=\"first\"><DataComponent name=\"a\" "
                        "type=\"Integer\" value=\"1\"/></SoftwareModule>\n" +
                        bulk + "</SoftwareModule>\n"));
    RunResult result = station.run({sourcePath});
    // The master holds zeta9 from `SetUp`, then the imported module. Comparing `modules[1]` with
    // `first` and its single component shows that only the first module was taken.
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    StoreSpec after = readStore(master());
    ASSERT_EQ(after.modules.size(), 2u);
    EXPECT_EQ(describe({{}, {after.modules[1]}}),
              describe({{}, {{.name = "first", .components = {integerComponent("a", 1)}}}}));
}

TEST_F(BadInputTest, AReadOnlyMasterIsNeverReplaced)
{
    writeStore(station.host(sourcePath), {{}, {{.name = "m"}}});
    // With every write permission removed, the refusal must come at the write-back, the bytes stay
    // as before, and the owner still lacks write permission afterwards.
    fs::permissions(master(),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    RunResult result = station.run({sourcePath});
    EXPECT_EQ(result.exitStatus, 255);
    std::string reason = errorTextOf(result.err, "IviConfig_Serialize(hCfg, cfgStorePath)");
    EXPECT_NE(reason.find("read-only"), std::string::npos) << result.err;
    EXPECT_TRUE(result.err.ends_with("\nFAILED\n"));
    EXPECT_EQ(readFile(master()), before);
    EXPECT_EQ(fs::status(master()).permissions() & fs::perms::owner_write, fs::perms::none);
}

// Runs the tool with a limit on the size of the files it writes, as on a nearly full disk.
RunResult runWithFileSizeLimit(const Station &station, const std::vector<std::string> &arguments,
                               rlim_t limit)
{
    // Lowers only the soft file size limit and ignores SIGXFSZ, so a write past the limit fails
    // with an error instead of the signal ending the process. Both settings hold in this process,
    // and in any process it starts, until they are restored in reverse order after the run.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit limited = saved;
    limited.rlim_cur = limit;
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    RunResult result = station.run(arguments);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    return result;
}

TEST_F(BadInputTest, AFullDiskDuringTheWriteBackLeavesTheOldMasterWhole)
{
    if (stationTarget() != StationTarget::posix)
        GTEST_SKIP() << "the file size limit is a POSIX means";
    // A large master, so that the limit lets the backup and the log through but not the
    // master grown by the import.
    StoreSpec large = {{dmm}, {}};
    // 2000 modules make the master large, so that 512 bytes of slack cover the backup copy and the
    // log but not the grown master.
    for (int i = 0; i < 2000; ++i)
        large.modules.push_back({.name = "module" + std::to_string(i), .description = "driver"});
    installMaster(large);
    before = readFile(master());
    ModuleSpec imported = {.name = "imported"};
    for (int i = 0; i < 20; ++i)
        imported.components.push_back(stringComponent(numbered("c", i), "value"));
    writeStore(station.host(sourcePath), {{}, {imported}});
    // The backup is a copy of the old master and so fits under the limit. The master with the 20
    // imported components does not.
    RunResult result = runWithFileSizeLimit(station, {sourcePath}, before.size() + 512);
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_NE(errorTextOf(result.err, "IviConfig_Serialize(hCfg, cfgStorePath)"), "") << result.err;
    EXPECT_EQ(readFile(master()), before);
    EXPECT_EQ(readFile(backup(1)), before);
    size_t entries = 0;
    // Exactly two entries, the master and the backup folder. A temporary file left by the failed
    // save would make three.
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(master().parent_path()))
        ++entries;
    EXPECT_EQ(entries, 2u) << "the master and the backup folder, and no temporary file";
}

TEST_F(BadInputTest, AMasterPathOfMaximalLengthStillWorks)
{
    // Appends `\` plus at most 50 `p`s, capped so that the folder ends at exactly 248 characters.
    // From 2 the size goes 53, 104, 155, 206, and the last segment of 41 gives 248. Adding
    // `\store.xml` makes 258.
    std::string folder = "C:";
    while (folder.size() < 248) {
        size_t length = std::min<size_t>(50, 248 - folder.size() - 1);
        folder.append(1, '\\').append(length, 'p');
    }
    std::string path = folder + "\\store.xml";
    ASSERT_EQ(path.size(), 260u - 2);
    writeStore(station.host(path), {{dmm}, {{.name = "zeta9"}}});
    station.setMasterStoreValue(path);
    writeStore(station.host(sourcePath), {{}, {{.name = "m"}}});
    RunResult result = station.run({sourcePath});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // The run still succeeds and imports the module, even though its log reports that the backup
    // failed.
    EXPECT_NE(result.err.find("Error! Configuration Store backup failed\n"), std::string::npos);
    EXPECT_EQ(readStore(station.host(path)).modules.size(), 2u);
}

TEST_F(BadInputTest, FormatDirectivesInNamesAreJustText)
{
    // A name made of printf directives must appear literally in the log, and the remove command
    // must find it by that same text.
    writeStore(station.host(sourcePath), {{}, {{.name = "%n%s%d%x"}}});
    RunResult result = station.run({sourcePath});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    expectLog(result, openingLines(1) + sourceOpening() + publishedAPIsHeading() +
                          moduleSection({.name = "%n%s%d%x"}) + componentsSection({}) +
                          referencesHeading() + successfulEnd());
    RunResult removal = station.run({"remove", "%n%s%d%x"});
    EXPECT_EQ(removal.exitStatus, 0) << removal.err;
    EXPECT_NE(removal.err.find("Software Module %n%s%d%x removed.\n"), std::string::npos);
}

// The temporary file of a save adds to the master's name: a master whose name is as long as a
// name may be (250 characters here, in a path of 257) is still saved, and what a crashed save of
// it left is still found and cleared by the next run.
TEST_F(BadInputTest, AMasterWhoseNameIsAsLongAsANameMayBeIsSaved)
{
    // `C:\IVI\` is 7 characters, and the file name is 246 plus 4. The crashed run is stopped at
    // `flushed` and exits with 3. The next run must still save the master.
    std::string path = "C:\\IVI\\" + std::string(246, 'n') + ".xml";
    writeStore(station.host(path), {{dmm}, {{.name = "zeta9"}}});
    station.setMasterStoreValue(path);
    writeStore(station.host(sourcePath), {{}, {{.name = "m"}}});
    RunResult crashed = station.run({sourcePath}, {{"IVICONFIG_ABORT_AT", "flushed"}});
    EXPECT_EQ(crashed.exitStatus, 3) << crashed.err;
    RunResult result = station.run({sourcePath});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(result.err.ends_with("IviConfig_Serialize(hCfg, cfgStorePath): ok\n\nDONE\n"))
        << result.err;
    EXPECT_EQ(readStore(station.host(path)).modules.size(), 2u);
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(station.host("C:\\IVI")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Besides this master, the folder may hold only `IviConfigurationStore.xml` and `ternix`. Any
    // leftover temporary file of the crashed save would add a name.
    EXPECT_EQ(names, (std::vector<std::string>{"IviConfigurationStore.xml",
                                               std::string(246, 'n') + ".xml", "ternix"}))
        << "the crashed save's temporary file was not cleared";
}

// The master was replaced, but the disk failed to make the rename durable: the run fails, and
// says plainly that the master holds the change now, which a power loss may undo.
TEST_F(BadInputTest, AFolderThatCannotBeFlushedAfterTheRenameIsToldPlainly)
{
    writeStore(station.host(sourcePath), {{}, {{.name = "m"}}});
    // The injected I/O error strikes the folder flush after the rename. The master already holds
    // zeta9 and m, and `backup(1)` holds the old bytes.
    RunResult result = station.run({sourcePath}, {{"IVICONFIG_IO_ERROR_AT", "flush-folder"}});
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(result.out, bannerText() + pausePrompt());
    expectLog(result, openingLines(1) + sourceOpening() + publishedAPIsHeading() +
                          moduleSection({.name = "m"}) + componentsSection({}) +
                          referencesHeading() +
                          "*** Error at: IviConfig_Serialize(hCfg, cfgStorePath)\n"
                          "*** IviConfig_Serialize: '" +
                          masterStorePath +
                          "' now holds the new content, but its folder could not be flushed to "
                          "disk (Input/output error): a power loss may undo the change\n"
                          "\nFAILED\n");
    EXPECT_EQ(describe(readStore(master())), describe({{dmm}, {{.name = "zeta9"}, {.name = "m"}}}));
    EXPECT_EQ(readFile(backup(1)), before);
}

} // namespace
