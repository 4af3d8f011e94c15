// Load and save of a large store (5,000 modules of 20 data components) through the library,
// measured against bare pugixml parsing and saving the same file with the same options, and
// against the same with a bare strict check of the file by expat first (the least a load that
// refuses every file that is not well-formed XML does), the
// peak memory of a process that only loads and saves through the library, and the speed of the
// content hash of the lost-update guard against a copy of the same bytes.
//
// Prints figures only; machines are noisy, so nothing here passes or fails on time.
#include "child_peak.h"
#include "content_hash.h"
#include "kestrum/config_server.h"
#include "large_store.h"
#include "store_xml.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expat.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

struct Settings {
    int modules = 5000;
    int componentsPerModule = 20;
    int repetitions = 5;
};

bool generateStore(const std::string &path, const Settings &settings)
{
    return generateLargeStore(path, settings.modules, settings.componentsPerModule);
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Timing {
    double load = 0;
    double save = 0;
};

bool libraryLoadSave(const std::string &path, Timing &timing)
{
    IviHandle config = 0;
    if (!check(IviConfig_Initialize(&config), "initialize"))
        return false;
    Clock::time_point start = Clock::now();
    bool ok = check(IviConfig_Deserialize(config, path.c_str()), "deserialize");
    timing.load = secondsSince(start);
    start = Clock::now();
    ok = ok && check(IviConfig_Serialize(config, path.c_str()), "serialize");
    timing.save = secondsSince(start);
    return check(IviConfig_Close(config), "close") && ok;
}

bool flushToDisk(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Whether expat finds the whole file well-formed, with no handler but one that counts levels.
bool bareStrictCheck(const std::string &source)
{
    std::ifstream file(source, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(file.tellg()), '\0');
    file.seekg(0);
    if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return false;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr)
        return false;
    int depth = 0;
    XML_SetUserData(parser, &depth);
    XML_SetElementHandler(
        parser,
        [](void *data, const XML_Char *, const XML_Char **) { ++*static_cast<int *>(data); },
        [](void *data, const XML_Char *) { --*static_cast<int *>(data); });
    bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

bool bareLoadSave(const std::string &source, const std::string &target, bool fsyncAfter,
                  Timing &timing, bool strictFirst = false)
{
    pugi::xml_document document;
    Clock::time_point start = Clock::now();
    bool ok = !strictFirst || bareStrictCheck(source);
    ok = ok &&
         document.load_file(source.c_str(), config_server::storeParseOptions, pugi::encoding_utf8);
    timing.load = secondsSince(start);
    start = Clock::now();
    ok = ok && document.save_file(target.c_str(), config_server::storeIndent,
                                  config_server::storeFormatOptions, pugi::encoding_utf8);
    ok = ok && (!fsyncAfter || flushToDisk(target));
    timing.save = secondsSince(start);
    return ok;
}

// The process's peak resident memory in kB, from /proc (fresh for each program image, unlike
// getrusage's figure, which a forked child inherits from its parent).
long ownPeakKilobytes()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    char line[256];
    long peak = -1;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            peak = std::atol(line + 6);
    std::fclose(status);
    return peak;
}

// Runs this program again in the given mode and answers the child's peak resident memory.
long childPeakKilobytes(const char *self, const char *mode, const std::string &path)
{
    return reportedPeakKilobytes(std::string("'") + self + "' " + mode + " '" + path + "'");
}

int childMode(const char *mode, const char *path)
{
    bool ok = true;
    if (std::strcmp(mode, "--child-idle") == 0) {
        IviHandle config = 0;
        ok = IviConfig_Initialize(&config) == 0 && IviConfig_Close(config) == 0;
    } else {
        Timing ignored;
        ok = libraryLoadSave(path, ignored);
    }
    std::printf("%ld\n", ownPeakKilobytes());
    return ok ? 0 : 1;
}

struct Figures {
    std::vector<double> libLoad, libSave, libTotal, bareLoad, bareSave, bareTotal, syncTotal,
        strictTotal;
};

bool measure(const std::string &work, const std::string &bareCopy, const Settings &settings,
             Figures &figures)
{
    for (int rep = 0; rep < settings.repetitions; ++rep) {
        Timing library;
        Timing bare;
        Timing synced;
        Timing strict;
        if (!libraryLoadSave(work, library) || !bareLoadSave(work, bareCopy, false, bare) ||
            !bareLoadSave(work, bareCopy, true, synced) ||
            !bareLoadSave(work, bareCopy, false, strict, true))
            return false;
        figures.libLoad.push_back(library.load);
        figures.libSave.push_back(library.save);
        figures.libTotal.push_back(library.load + library.save);
        figures.bareLoad.push_back(bare.load);
        figures.bareSave.push_back(bare.save);
        figures.bareTotal.push_back(bare.load + bare.save);
        figures.syncTotal.push_back(synced.load + synced.save);
        figures.strictTotal.push_back(strict.load + strict.save);
    }
    return true;
}

void report(const Figures &f, double fileMegabytes)
{
    std::printf("file: %.1f MB\n", fileMegabytes);
    std::printf("library load %.3f s, save %.3f s, load+save %.3f s (medians)\n", median(f.libLoad),
                median(f.libSave), median(f.libTotal));
    std::printf("bare pugixml parse %.3f s, save %.3f s, parse+save %.3f s\n", median(f.bareLoad),
                median(f.bareSave), median(f.bareTotal));
    std::printf("bare pugixml parse+save+fsync %.3f s\n", median(f.syncTotal));
    std::printf("ratio library / bare parse+save: %.2f (target 1.5)\n",
                median(f.libTotal) / median(f.bareTotal));
    std::printf("ratio library / bare parse+save+fsync: %.2f\n",
                median(f.libTotal) / median(f.syncTotal));
    std::printf("bare expat check+pugixml parse+save %.3f s; ratio library / it: %.2f\n",
                median(f.strictTotal), median(f.libTotal) / median(f.strictTotal));
}

// The store's bytes hashed in the pieces a save hands over, against copying them: both run at
// the speed of memory on a fast hash, so the ratio says what the hash adds to a save or a check.
void reportHashSpeed(const std::string &path, int repetitions)
{
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string copy(bytes.size(), '\0');
    constexpr std::size_t piece = 1 << 18;
    std::vector<double> hashing, copying;
    std::uint64_t sink = 0;
    for (int rep = 0; rep < repetitions * 20; ++rep) {
        Clock::time_point start = Clock::now();
        config_server::ContentHash hash = config_server::startContentHash();
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            config_server::addToContentHash(hash, bytes.data() + at,
                                            std::min(piece, bytes.size() - at));
        sink += config_server::finishContentHash(hash);
        hashing.push_back(secondsSince(start));
        start = Clock::now();
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        sink += static_cast<unsigned char>(copy[bytes.size() / 2]);
        copying.push_back(secondsSince(start));
    }
    double gigabytes = static_cast<double>(bytes.size()) / 1e9;
    std::printf("content hash %.2f GB/s, copy %.2f GB/s; ratio hash / copy: %.2f (%llx)\n",
                gigabytes / median(hashing), gigabytes / median(copying),
                median(hashing) / median(copying), static_cast<unsigned long long>(sink & 0xf));
}

Settings parseSettings(int argc, char **argv)
{
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        int value = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--modules") == 0)
            settings.modules = value;
        else if (std::strcmp(argv[i], "--components") == 0)
            settings.componentsPerModule = value;
        else if (std::strcmp(argv[i], "--repetitions") == 0)
            settings.repetitions = std::max(1, value);
    }
    return settings;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strncmp(argv[1], "--child-", 8) == 0)
        return childMode(argv[1], argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--write-store") == 0)
        return generateStore(argv[2], Settings{}) ? 0 : 1;
    Settings settings = parseSettings(argc, argv);
    std::string folder = (std::filesystem::temp_directory_path() / "store-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr)
        return 1;
    std::string work = folder + "/store.xml";
    std::printf("store of %d modules x %d data components\n", settings.modules,
                settings.componentsPerModule);
    Clock::time_point start = Clock::now();
    bool ok = generateStore(work, settings);
    std::printf("generated through the library in %.2f s\n", secondsSince(start));
    Figures figures;
    ok = ok && measure(work, folder + "/bare.xml", settings, figures);
    if (ok) {
        double bytes = static_cast<double>(std::filesystem::file_size(work));
        report(figures, bytes / 1e6);
        reportHashSpeed(work, settings.repetitions);
        long idle = childPeakKilobytes(argv[0], "--child-idle", work);
        long peak = childPeakKilobytes(argv[0], "--child-load-save", work);
        std::printf("peak memory of a load+save process: %.1f MB (idle process %.1f MB); "
                    "%.2f x file size, %.2f x beyond idle (target 4)\n",
                    peak / 1024.0, idle / 1024.0, peak * 1024.0 / bytes,
                    (peak - idle) * 1024.0 / bytes);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return ok ? 0 : 1;
}
