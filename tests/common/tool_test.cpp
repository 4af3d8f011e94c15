/*
 * Writes the station's master store, builds the exact texts the tool prints, and checks a run's
 * log against the expected one. installMaster writes the file first and then points the registry's
 * master store value at masterStorePath. backup(number) turns the Windows backup path into the
 * station's host path. expectLog compares standard error after open error texts are matched, and
 * it requires log.txt to hold the same text.
 */
#include "tool_test.h"

#include "kestrum_version.h"

#include <sstream>

namespace fs = std::filesystem;

void ToolTest::installMaster(const StoreSpec &store) const
{
    writeStore(master(), store);
    station.setMasterStoreValue(masterStorePath);
}

fs::path ToolTest::backup(int number) const
{
    // This is the same path text that backupPathText builds, turned into the file on the host.
    return station.host(backupFolderPath + "\\IviConfigurationStore-" + std::to_string(number) +
                        ".bak");
}

std::string bannerText()
{
    return "\nkestrum " KESTRUM_VERSION
           " - installs and removes IVI software modules in the IVI Configuration Store\n"
           "\nThis program updates the IVI Configuration Store XML file with data\n"
           "provided in aseparate XML which has a structure as the Configuration\n"
           "Store, but limited to just PublishedAPI and SoftwareModule definitions.\n\n\n";
}

std::string usageText()
{
    return "SYNTAX:\n"
           "        kestrum.exe [source XML file path]\n"
           "        kestrum.exe remove [IVI Software Module name]\n\n\n";
}

std::string pausePrompt()
{
    return pausePromptOfTarget();
}

std::string openingLines(int moduleCount, int backupNumber)
{
    // With backupNumber 1 the backup line ends in "IviConfigurationStore-1.bak'".
    return "IVI Configuration Store file path: " + masterStorePath + "\n" +
           "Configuration Store backup created: '" + backupFolderPath + "\\IviConfigurationStore-" +
           std::to_string(backupNumber) + ".bak'\n" +
           "IviConfig_Initialize(&hCfg): ok\n"
           "IviConfig_Deserialize(hCfg, cfgStorePath): ok\n"
           "IviConfig_GetConfigStoreSoftwareModuleCollection(hCfg, &hSmCol): ok\n"
           "IviConfig_GetConfigStorePublishedAPICollection(hCfg, &hPapiCol): ok\n"
           "IviConfig_GetSoftwareModuleCount(hSmCol, &cnt): ok\n"
           "Number of Software Modules: " +
           std::to_string(moduleCount) + "\n";
}

namespace
{

bool isServerErrorText(const std::string &line)
{
    // rfind at position 0 tests only a prefix. Lines beginning with "*** Error at: " never count
    // as open, so they must match exactly.
    return line.rfind("*** ", 0) == 0 && line.rfind("*** Error at: ", 0) != 0;
}

// The actual transcript, with each server error text that the expected one leaves open
// replaced by the placeholder, so that the two compare as whole texts.
std::string withOpenErrorTexts(const std::string &actual, const std::string &expected)
{
    std::istringstream actualLines(actual);
    std::istringstream expectedLines(expected);
    std::string result;
    std::string line;
    std::string wanted;
    while (std::getline(actualLines, line)) {
        // Lines are paired by position. Once the expected text runs out, actual lines are kept as
        // they are, so extra lines still fail the comparison.
        bool haveWanted = static_cast<bool>(std::getline(expectedLines, wanted));
        bool open = haveWanted && wanted + "\n" == anyErrorText && isServerErrorText(line);
        result += (open ? wanted : line) + "\n";
    }
    // A last line without a newline still had one added by the loop; removing it keeps that
    // difference visible in the comparison.
    if (!actual.empty() && actual.back() != '\n')
        result.pop_back();
    return result;
}

} // namespace

void expectLog(const RunResult &result, const std::string &expected)
{
    EXPECT_EQ(withOpenErrorTexts(result.err, expected), expected);
    EXPECT_TRUE(result.logExists);
    // log.txt must hold exactly what standard error received.
    EXPECT_EQ(result.log, result.err);
}
