// A master store reached through a symbolic link that another program points elsewhere while a
// run works on it, after the load and before the save: the run must not write what it loaded
// from one store into another. It refuses as for a master changed by another program, and
// every store stays as it was.
//
// Each case is held at three points (before its save; after its new content is on disk, before
// it takes the save lock; with the save lock held), and the link is changed there, for real.
#include "held_runs.h"
#include "import_transcript.h"
#include "paired_runs.h"
#include "tool_test.h"

#include <functional>

namespace fs = std::filesystem;

namespace
{

const std::string novaPath = "C:\\drivers\\nova.xml";

const StoreSpec stationA = {{}, {{.name = "acme34"}}};
const StoreSpec stationB = {{}, {{.name = "bench7"}, {.name = "zeta9"}}};

const HoldPoint holdPoints[] = {
    {"before its save", ""},
    {"after flushing its new content, before the save lock", "flushed"},
    {"with the save lock held, before the last look", "locked"},
};

// Points `link` at `target` in one step, as "ln -sfn" does: a new link renamed over the old.
void pointLink(const fs::path &link, const fs::path &target)
{
    fs::path fresh = link.string() + ".new";
    fs::remove(fresh);
    fs::create_symlink(target, fresh);
    fs::rename(fresh, link);
}

struct LinkCase {
    const char *what;
    // Lays out the stores, with the master's path naming station A's.
    std::function<void()> layOut;
    // What another program does while the run is held.
    std::function<void()> repoint;
};

class RepointedLinkTest : public ToolTest
{
  protected:
    fs::path storeA() const
    {
        return station.host("C:\\stations\\a\\IviConfigurationStore.xml");
    }

    fs::path storeB() const
    {
        return station.host("C:\\stations\\b\\IviConfigurationStore.xml");
    }

    void SetUp() override
    {
        writeStore(station.host(novaPath), {{}, {{.name = "nova"}}});
        station.setMasterStoreValue(masterStorePath);
    }

    // A new layout: the two stations' stores, and nothing at the master's path yet.
    void clearStores() const
    {
        fs::remove_all(station.host("C:\\IVI"));
        fs::remove_all(station.host("C:\\stations"));
        writeStore(storeA(), stationA);
        writeStore(storeB(), stationB);
    }

    std::vector<LinkCase> cases() const
    {
        fs::path ivi = station.host("C:\\IVI");
        return {
            {"the master is a link, pointed at another store",
             [=, this] {
                 fs::create_directories(ivi);
                 fs::create_symlink(storeA(), master());
             },
             [=, this] { pointLink(master(), storeB()); }},
            {"the master is a file, replaced by a link to another store",
             [=, this] {
                 fs::create_directories(ivi);
                 fs::copy_file(storeA(), master());
             },
             [=, this] { pointLink(master(), storeB()); }},
            {"a folder of the master's path is a link, pointed at another station's folder",
             [=, this] { fs::create_directory_symlink(storeA().parent_path(), ivi); },
             [=, this] { pointLink(ivi, storeB().parent_path()); }},
        };
    }
};

TEST_F(RepointedLinkTest, ASaveRefusesAPathThatNamesAnotherFileSinceTheLoad)
{
    for (const LinkCase &c : cases()) {
        for (const HoldPoint &point : holdPoints) {
            SCOPED_TRACE(std::string(c.what) + "; held " + point.what);
            clearStores();
            c.layOut();
            std::string beforeA = readFile(storeA());
            std::string beforeB = readFile(storeB());
            Gate gate = makeGate(station, "held");
            StartedRun run = station.start({novaPath}, heldAt(point, gate));
            bool atGate = waitForFile(gate.waiting);
            EXPECT_TRUE(atGate) << "the run never got there";
            if (atGate)
                c.repoint();
            writeFile(gate.file, "");
            RunResult result = station.finish(run);

            EXPECT_EQ(result.exitStatus, 255);
            expectLog(result,
                      openingLines(1) + importLines("nova") + refusedWriteBack() + "\nFAILED\n");
            EXPECT_EQ(readFile(storeA()), beforeA) << "station A's store changed";
            EXPECT_EQ(readFile(storeB()), beforeB) << "station B's store changed";
            EXPECT_EQ(readFile(master()), beforeB) << "the master's path names station B's store";
        }
    }
}

// Without a change meanwhile, a master reached through links is saved where the links point.
TEST_F(RepointedLinkTest, AMasterReachedThroughLinksIsSavedWhereTheyPoint)
{
    for (const LinkCase &c : cases()) {
        SCOPED_TRACE(c.what);
        clearStores();
        c.layOut();
        std::string beforeB = readFile(storeB());
        RunResult result = station.run({novaPath});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        expectLog(result, openingLines(1) + importLines("nova") + successfulEnd());
        EXPECT_EQ(describe(readStore(master())),
                  describe({{}, {{.name = "acme34"}, {.name = "nova"}}}));
        EXPECT_EQ(readFile(storeB()), beforeB);
    }
}

} // namespace
