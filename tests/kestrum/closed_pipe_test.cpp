// The tool's outputs piped into a reader that takes a byte or none and goes, as in
// "kestrum source.xml 2>&1 | head -c1". A console write that fails is ignored: the run goes on
// to its verdict, does what it would have done, and log.txt holds the whole run.
#include "import_transcript.h"
#include "tool_test.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{

const std::string sourcePath = "C:\\drivers\\source.xml";

// Each case starts from this master. It is also what the failing case must leave, because the
// read-only master is not replaced.
const StoreSpec oneModule = {{}, {{.name = "zeta9"}}};

class ClosedPipeTest : public ToolTest
{
};

// The import's log lines between the opening lines and the verdict, shared by both import cases.
std::string importLines()
{
    return sourceOpening() + publishedAPIsHeading() + moduleSection({.name = "m"}) +
           componentsSection({}) + referencesHeading();
}

TEST_F(ClosedPipeTest, AClosedPipeNeitherStopsTheRunNorShortensTheLog)
{
    if (stationTarget() != StationTarget::posix)
        GTEST_SKIP() << "the test pipes the POSIX build's outputs";
    writeStore(station.host(sourcePath), {{}, {{.name = "m"}}});
    struct Case {
        const char *what;
        std::vector<std::string> arguments;
        bool readOnlyMaster;
        int exitStatus;
        std::string log;
        StoreSpec after;
    };
    const Case cases[] = {
        {"an import",
         {sourcePath},
         false,
         0,
         openingLines(1) + importLines() + successfulEnd(),
         {{}, {{.name = "zeta9"}, {.name = "m"}}}},
        {"a removal",
         {"remove", "zeta9"},
         false,
         0,
         openingLines(1) + "\nRemoving Software Module zeta9...\n"
                           "IviConfig_DestroySoftwareModule(hSmCol, smHnd): ok\n"
                           "IviConfig_Serialize(hCfg, cfgStorePath): ok\n"
                           "Software Module zeta9 removed.\n\nDONE\n",
         {}},
        {"an import that fails and pauses",
         {sourcePath},
         true,
         255,
         openingLines(1) + importLines() +
             "*** Error at: IviConfig_Serialize(hCfg, cfgStorePath)\n"
             "*** IviConfig_Serialize: '" +
             masterStorePath + "' is read-only\n\nFAILED\n",
         oneModule},
    };
    for (const Case &c : cases) {
        // The reader closes the pipe after taking no byte or one byte.
        for (int bytesRead : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(bytesRead) + " byte read");
            // The master and the backup folder are removed first, so the backup checked at the end
            // can only be this run's own.
            fs::remove(master());
            installMaster(oneModule);
            fs::remove_all(station.host(backupFolderPath));
            if (c.readOnlyMaster) {
                // The master is made read-only, so the write-back fails and the run pauses.
                ASSERT_EQ(chmod(master().c_str(), 0444), 0);
            }
            RunResult result = station.runPipedToHead(c.arguments, bytesRead);
            EXPECT_EQ(result.exitStatus, c.exitStatus);
            // The console output holds at most what the reader took, yet the log must still hold
            // the whole run.
            EXPECT_LE(result.out.size(), static_cast<size_t>(bytesRead));
            EXPECT_EQ(result.log, c.log);
            EXPECT_EQ(describe(readStore(master())), describe(c.after));
            EXPECT_TRUE(fs::is_regular_file(backup(1)));
        }
    }
}

} // namespace
