// The library's load of arbitrary bytes: whatever the file holds, the load either fails and
// leaves the configuration with what it held before (and unsaveable), or it succeeds, and then
// everything loaded can be read, saved over the same file, and loaded again with the same content;
// the second save writes the same bytes as the first. Errors found after the in-place parse are
// placed with the line index: on any bytes it must agree with a plain count over them.
#include "line_index.h"
#include "live_handles.h"
#include "store_walk.h"

#include <cstdint>

namespace
{

// What the configuration holds before each load of the input.
const char *const earlierStore = R"(<?xml version="1.0" encoding="UTF-8"?>
<ConfigurationStore formatVersion="1">
  <PublishedAPIs>
    <PublishedAPI id="a" name="IviDmm" type="IVI-C" majorVersion="4" minorVersion="1" />
  </PublishedAPIs>
  <SoftwareModules>
    <SoftwareModule name="earlier">
      <PublishedAPIRef ref="a" />
      <DataComponent name="s" type="Structure"><DataComponent name="v" type="Real" value="0.5" /></DataComponent>
    </SoftwareModule>
  </SoftwareModules>
</ConfigurationStore>
)";

struct Files {
    std::string earlier;
    std::string input;
    std::string copy;
};

const Files &files()
{
    static const Files paths = [] {
        std::string folder = makeWorkFolder("load-fuzz");
        Files made{folder + "/earlier.xml", folder + "/input.xml", folder + "/copy.xml"};
        writeWholeFile(made.earlier, earlierStore, std::string(earlierStore).size());
        return made;
    }();
    return paths;
}

IviHandle newConfiguration()
{
    IviHandle config = 0;
    requireStatus(IviConfig_Initialize(&config), IVICONFIG_SUCCESS, "IviConfig_Initialize");
    return config;
}

void checkRefusedLoad(IviHandle config, const std::string &before)
{
    requireSameContent(before, describeReleasingHandles(config),
                       "a refused load leaves the configuration with what it held");
    requireStatus(IviConfig_Serialize(config, files().copy.c_str()), IVICONFIG_ERROR_LOAD_FAILED,
                  "saving a configuration whose load failed");
}

void checkRoundTrip(IviHandle config)
{
    std::string loaded = describeReleasingHandles(config);
    requireStatus(IviConfig_Serialize(config, files().input.c_str()), IVICONFIG_SUCCESS,
                  "saving over the file just loaded");
    std::string firstSave = readWholeFile(files().input);

    IviHandle again = newConfiguration();
    requireStatus(IviConfig_Deserialize(again, files().input.c_str()), IVICONFIG_SUCCESS,
                  "loading what the library saved");
    requireSameContent(loaded, describeReleasingHandles(again), "a saved store loads the same");
    requireStatus(IviConfig_Serialize(again, files().copy.c_str()), IVICONFIG_SUCCESS,
                  "saving the reloaded store");
    require(readWholeFile(files().copy) == firstSave, "a saved store saves to the same bytes");
    requireStatus(IviConfig_Close(again), IVICONFIG_SUCCESS, "closing the reloaded store");
}

void checkLineIndex(const std::uint8_t *data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    config_server::LineIndex index = config_server::indexLines(bytes);
    for (std::size_t offset :
         {std::size_t{0}, size / 3, size / 2, size - size / 5, size, size + 1}) {
        config_server::LineColumn counted = config_server::lineColumnAt(bytes, offset);
        config_server::LineColumn indexed = config_server::lineColumnIn(index, offset);
        require(counted.line == indexed.line && counted.column == indexed.column,
                "the line index places a byte where a count over the bytes does");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    checkLineIndex(data, size);
    writeWholeFile(files().input, data, size);
    IviHandle config = newConfiguration();
    requireStatus(IviConfig_Deserialize(config, files().earlier.c_str()), IVICONFIG_SUCCESS,
                  "loading the earlier store");
    static const std::string before = describeReleasingHandles(config);
    if (IviConfig_Deserialize(config, files().input.c_str()) == IVICONFIG_SUCCESS)
        checkRoundTrip(config);
    else
        checkRefusedLoad(config, before);
    requireStatus(IviConfig_Close(config), IVICONFIG_SUCCESS, "IviConfig_Close");
    return 0;
}
