// A run killed while it copies a large master store to its backup. Wherever the kill lands,
// no file under a backup's name is anything but a whole copy of the master, and the next run
// makes its backup under the next free number, whole, and clears what the killed copy left.
#include "large_master.h"
#include "tool_test.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

namespace
{

using Seconds = std::chrono::duration<double>;

// Some 25 MB, so that the copy takes a while.
constexpr int masterModules = 10000;

// A removal of a module the master does not hold: the run makes its backup, loads the master
// and leaves it as it was.
const std::vector<std::string> removal = {"remove", "absent"};

std::string removalTranscript(int backupNumber)
{
    return openingLines(masterModules, backupNumber) +
           "\nRemoving Software Module absent...\n"
           "Warning! Software Module absent not found.\n"
           "\nDONE\n";
}

bool isBackupName(const std::string &name)
{
    static const std::regex backupName("IviConfigurationStore-[1-9][0-9]*\\.bak");
    return std::regex_match(name, backupName);
}

// What a killed run left in the backup folder.
struct Timeline {
    Seconds copying{0};
    Seconds made{0};
};

struct LeftBehind {
    int wholeBackups = 0;
    int partialBackups = 0;
    int temporaryCopies = 0;
};

class InterruptedBackupTest : public ToolTest
{
  protected:
    std::string masterText;

    void SetUp() override
    {
        if (stationTarget() != StationTarget::posix)
            GTEST_SKIP() << "the test kills runs, and the Windows build copies with Windows' own "
                            "CopyFileA";
        masterText = largeMasterText(masterModules);
        writeFile(master(), masterText);
        station.setMasterStoreValue(masterStorePath);
    }

    fs::path backupFolder() const
    {
        return station.host(backupFolderPath);
    }

    std::vector<std::string> backupFolderNames() const
    {
        std::vector<std::string> names;
        std::error_code missing;
        for (const fs::directory_entry &entry : fs::directory_iterator(backupFolder(), missing))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Every file under a backup's name is a whole copy of the master; anything else is a
    // temporary copy of the stand-in's.
    LeftBehind expectOnlyWholeBackups() const
    {
        LeftBehind left;
        for (const std::string &name : backupFolderNames()) {
            if (isBackupName(name)) {
                std::string copy = readFile(backupFolder() / name);
                bool whole = copy == masterText;
                EXPECT_TRUE(whole) << name << " holds " << copy.size() << " bytes of the "
                                   << masterText.size() << " of the master";
                ++(whole ? left.wholeBackups : left.partialBackups);
            } else {
                EXPECT_TRUE(name.starts_with(".IviConfigurationStore-") &&
                            name.ends_with(".partial"))
                    << "unexpected " << name;
                ++left.temporaryCopies;
            }
        }
        return left;
    }

    // When a clean run, watched from outside, began its copy (something appeared in the backup
    // folder) and had made its backup (it said so).
    Timeline watchCleanRun() const
    {
        Timeline timeline;
        auto start = std::chrono::steady_clock::now();
        StartedRun run = station.start(removal);
        Seconds now(0);
        while (now < Seconds(60) &&
               readFile(run.err).find("Configuration Store backup created") == std::string::npos) {
            if (timeline.copying == Seconds(0) && !backupFolderNames().empty())
                timeline.copying = now;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            now = std::chrono::steady_clock::now() - start;
        }
        timeline.made = now;
        RunResult result = station.finish(run);
        expectLog(result, removalTranscript(1));
        fs::remove_all(backupFolder());
        return timeline;
    }
};

// Twenty kills: four while the run starts, twelve spread over the copy, four after it.
std::vector<Seconds> killDelays(const Timeline &timeline)
{
    std::vector<Seconds> delays;
    const Seconds marks[] = {Seconds(0), timeline.copying, timeline.made, timeline.made * 1.3};
    const int kills[] = {4, 12, 4};
    for (int stretch = 0; stretch < 3; ++stretch)
        for (int k = 0; k < kills[stretch]; ++k)
            delays.push_back(marks[stretch] +
                             (marks[stretch + 1] - marks[stretch]) * k / kills[stretch]);
    return delays;
}

TEST_F(InterruptedBackupTest, AKillDuringTheCopyNeverLeavesAPartialBackup)
{
    Timeline timeline = watchCleanRun();
    std::vector<Seconds> delays = killDelays(timeline);
    int leftNothing = 0;
    int leftTemporaryCopy = 0;
    int leftWholeBackup = 0;
    int leftPartialBackup = 0;
    for (size_t k = 0; k < delays.size(); ++k) {
        SCOPED_TRACE("kill " + std::to_string(k + 1) + " after " +
                     std::to_string(delays[k].count()) + " s");
        fs::remove_all(backupFolder());
        StartedRun run = station.start(removal);
        std::this_thread::sleep_for(delays[k]);
        station.kill(run);
        LeftBehind left = expectOnlyWholeBackups();
        int backups = left.wholeBackups + left.partialBackups;
        EXPECT_LE(backups, 1);
        EXPECT_LE(left.temporaryCopies, 1);
        leftWholeBackup += left.wholeBackups;
        leftPartialBackup += left.partialBackups;
        leftTemporaryCopy += backups == 0 && left.temporaryCopies > 0;
        leftNothing += backups == 0 && left.temporaryCopies == 0;

        int next = backups + 1;
        RunResult after = station.run(removal);
        EXPECT_EQ(after.exitStatus, 0);
        expectLog(after, removalTranscript(next));
        EXPECT_EQ(
            readFile(backupFolder() / ("IviConfigurationStore-" + std::to_string(next) + ".bak")),
            masterText);
        EXPECT_EQ(backupFolderNames().size(), static_cast<size_t>(next))
            << "a temporary copy was left";
    }
    std::printf("[ kills    ] copy seen begun after %.3f s, backup made after %.3f s; %zu kills "
                "left %d no backup, %d a temporary copy, %d a whole backup, %d a partial "
                "backup\n",
                timeline.copying.count(), timeline.made.count(), delays.size(), leftNothing,
                leftTemporaryCopy, leftWholeBackup, leftPartialBackup);
}

} // namespace
