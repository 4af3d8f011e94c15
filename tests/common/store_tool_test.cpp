/*
 * Helpers for the kestrum-store tests: a fixed station store, backup times built from a day and a
 * count of minutes, backups written through writeStore and then stamped with a chosen modification
 * time, and the exact statuses and texts a run is checked against. writeBackup and setBackupTime
 * both reach the file through the fixture's backup(number). The time is set after the write,
 * because writing the file gives it the current time. loadError takes its message from the
 * configuration server library itself, so expectations follow the library's own wording.
 */
#include "store_tool_test.h"

#include "kestrum/config_server.h"

#include <chrono>
#include <ctime>

namespace fs = std::filesystem;

StoreSpec stationStore()
{
    ModuleSpec acme = {.name = "acme34",
                       .description = "Acme 34 multimeter",
                       .path32 = "acme34.dll",
                       .path64 = "acme34_64.dll",
                       .prefix = "acme34",
                       .progId = "Acme34.Acme34",
                       .models = "A3410,A3420",
                       .className = ""};
    acme.references = {dmm41, driver10};
    ComponentSpec resource = stringComponent("Resource", "GPIB0::22::INSTR");
    resource.description = "VISA resource";
    resource.usedInSession = "Required";
    ComponentSpec count = integerComponent("Count", 2);
    count.readOnly = true;
    count.helpContextId = 7;
    // Count is copied into Channels with its read-only flag and help context already set; a change
    // to count after this line would not reach the store.
    ComponentSpec channels = structure("Channels", {count, booleanComponent("Auto Zero", true)});
    channels.helpFilePath = "acme34.chm";
    acme.components = {resource, channels, realComponent("Range", 10.5)};
    // Every other field of volta keeps its empty default, which is the bare module that
    // shownBareModule describes.
    ModuleSpec volta = {.name = "volta6", .description = "Volta 6 power supply"};
    return {{driver10, dmm41}, {acme, volta}};
}

int64_t backupTime(int day, int minutes)
{
    // 2026-03-01 00:00:00 UTC
    const int64_t march2026 = 1772323200;
    // Day 1 at 10:00 is the base time plus 36000 seconds; day 2 with 5 minutes adds 86400 + 36000
    // + 300.
    return march2026 + (day - 1) * 86400 + 10 * 3600 + minutes * 60;
}

void StoreToolTest::writeBackup(int number, const StoreSpec &spec, int64_t madeAt) const
{
    writeStore(backup(number), spec);
    setBackupTime(number, madeAt);
}

void StoreToolTest::setBackupTime(int number, int64_t madeAt) const
{
    // from_sys converts the Unix seconds to the clock that last_write_time uses, so the file's
    // time equals madeAt to the second.
    auto time =
        std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(madeAt)));
    fs::last_write_time(backup(number), time);
}

std::vector<std::string> StoreToolTest::sideFilesOfTheMaster() const
{
    std::vector<std::string> names;
    // A restore's side file is ".<master's name>.<numbers>.restore", and the temporary file of a
    // save to it begins with "." and that name.
    const std::string prefix = "." + master().filename().string() + ".";
    for (const fs::directory_entry &entry : fs::directory_iterator(master().parent_path())) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) || name.starts_with("." + prefix))
            names.push_back(name);
    }
    return names;
}

std::string backupPathText(int number)
{
    return backupFolderPath + "\\IviConfigurationStore-" + std::to_string(number) + ".bak";
}

std::string shownBareModule(const std::string &name, const std::string &description)
{
    std::string text = "Software module: ";
    // Only the name and description vary; every other property prints as an empty quoted string,
    // and both lists print as none.
    text.append(name).append("\n  Description: \"").append(description).append("\"\n");
    return text.append("  Prefix: \"\"\n"
                       "  ProgID: \"\"\n"
                       "  Supported instrument models: \"\"\n"
                       "  Module path 32: \"\"\n"
                       "  Module path 64: \"\"\n"
                       "  Assembly qualified class name: \"\"\n"
                       "  Published APIs: none\n"
                       "  Data components: none\n");
}

namespace
{

std::string timeText(int64_t seconds, bool utc, const char *format)
{
    std::time_t time = static_cast<std::time_t>(seconds);
    struct tm parts;
    // The flag chooses gmtime_r for the JSON form and localtime_r for the text form in this
    // machine's time zone.
    if (utc)
        gmtime_r(&time, &parts);
    else
        localtime_r(&time, &parts);
    // 64 bytes hold either format's 19 or 20 characters and the terminating zero.
    char text[64];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

} // namespace

std::string localTime(int64_t seconds)
{
    return timeText(seconds, false, "%Y-%m-%d %H:%M:%S");
}

std::string utcTime(int64_t seconds)
{
    return timeText(seconds, true, "%Y-%m-%dT%H:%M:%SZ");
}

void expectRun(const RunResult &result, int status, const std::string &out, const std::string &err)
{
    EXPECT_EQ(result.exitStatus, status);
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, err);
    EXPECT_FALSE(result.logExists) << "kestrum-store wrote a log.txt";
}

std::string StoreToolTest::missingMaster(const std::string &path) const
{
    std::string message = "the master store " + path + " does not exist";
    // Under Wine the message stops after the path; on other targets it goes on to name the host
    // file and the station's drive and registry folders.
    if (stationTarget() == StationTarget::wine)
        return message;
    return message + ": no file " + station.host(path).string() +
           "; the drives are in IVI_DRIVE_ROOT (" + (station.root / "drives").string() +
           "), the registry in IVI_REGISTRY_ROOT (" + (station.root / "registry").string() + ")";
}

void expectFailure(const RunResult &result, const std::string &message)
{
    expectRun(result, 1, "", "kestrum-store: " + message + "\n");
}

void expectUsageError(const RunResult &result, const std::string &message)
{
    expectRun(result, 2, "",
              "kestrum-store: " + message + " (kestrum-store --help shows the usage)\n");
}

Json jsonOf(const RunResult &result)
{
    // With no callback and exceptions off, parse returns a discarded value instead of throwing.
    // Bad output then becomes a test failure, and that discarded value is returned.
    Json document = Json::parse(result.out, nullptr, false);
    if (document.is_discarded())
        ADD_FAILURE() << "not one JSON document:\n" << result.out;
    return document;
}

std::string loadError(const fs::path &file, const std::string &path)
{
    IviHandle config = 0;
    char text[256] = "";
    IviConfig_Initialize(&config);
    // The file is expected not to load. If it does load, the test fails, but the library's error
    // text is still read.
    if (IviConfig_Deserialize(config, file.string().c_str()) == IVICONFIG_SUCCESS)
        ADD_FAILURE() << file << " loads";
    IviConfig_GetError(sizeof text, text);
    IviConfig_Close(config);
    std::string error = text;
    std::string quoted = "'" + file.string() + "'";
    // Only the first quoted occurrence of the host path is replaced, with the path as
    // kestrum-store passes it.
    size_t at = error.find(quoted);
    if (at != std::string::npos)
        error.replace(at, quoted.size(), "'" + path + "'");
    return error;
}
