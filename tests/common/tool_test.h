// What every end-to-end test of the tool shares: a station of its own, a master store in the
// registry, and the texts the tool prints around a run.
#ifndef KESTRUM_TEST_TOOL_TEST_H
#define KESTRUM_TEST_TOOL_TEST_H

#include "station.h"
#include "store_model.h"

#include <gtest/gtest.h>

#include <string>

inline const std::string masterStorePath = "C:\\IVI\\IviConfigurationStore.xml";
inline const std::string backupFolderPath = "C:\\IVI\\ternix";

class ToolTest : public ::testing::Test
{
  protected:
    ToolTest() = default;
    // For tests whose station must lie elsewhere than in the temporary folder.
    explicit ToolTest(const std::filesystem::path &stationsFolder)
        : station(makeStation(stationsFolder))
    {
    }

    Station station = makeStation();

    void TearDown() override
    {
        removeStation(station);
    }

    std::filesystem::path master() const
    {
        return station.host(masterStorePath);
    }

    // Writes the store as the machine's master store and points the registry at it.
    void installMaster(const StoreSpec &store) const;

    std::filesystem::path backup(int number) const;
};

// Standard output of a run: the banner, then the usage text or the pause prompt, if any.
std::string bannerText();
std::string usageText();
std::string pausePrompt();

// The lines a run logs up to and including the module count, for the usual master store.
std::string openingLines(int moduleCount, int backupNumber = 1);

// The log went to standard error and to "log.txt" alike, and is exactly `expected`, where a
// line "*** {error}" stands for any error text line of the configuration server.
void expectLog(const RunResult &result, const std::string &expected);

inline const std::string anyErrorText = "*** {error}\n";

#endif
