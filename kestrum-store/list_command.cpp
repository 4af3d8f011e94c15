// kestrum-store list: the master store's Published APIs and software modules.
#include "command_line.h"
#include "json_output.h"
#include "master_store.h"
#include "subcommands.h"
#include "tool_output.h"
#include "value_text.h"

#include "store/store_reading.h"

namespace
{

// A module with no Published API references reads "none" rather than an empty field.
std::string referencesText(const std::vector<PublishedApi> &references)
{
    if (references.empty())
        return "none";
    std::string text;
    for (const PublishedApi &api : references) {
        if (!text.empty())
            text += ", ";
        text += publishedApiText(api);
    }
    return text;
}

// Builds the text form: the master store path, then one line per Published API, then each module
// with its quoted description, its references and a count of its data components. Names and paths
// go through visibleText so stray bytes remain readable.
std::string listText(const std::string &masterPath, const StoreContent &content)
{
    std::string text = "Master store: ";
    text.append(visibleText(masterPath)).append("\n\n");
    text.append("Published APIs: ").append(std::to_string(content.publishedApis.size()));
    text += "\n";
    for (const PublishedApi &api : content.publishedApis)
        text.append("  ").append(publishedApiText(api)).append("\n");
    text.append("\nSoftware modules: ").append(std::to_string(content.modules.size()));
    text += "\n";
    for (const SoftwareModule &module : content.modules) {
        text.append("  ").append(visibleText(module.name)).append("\n");
        text.append("    Description: ")
            .append(quotedText(module.properties[moduleDescription]))
            .append("\n");
        text.append("    Published APIs: ").append(referencesText(module.references)).append("\n");
        text.append("    Data components: ")
            .append(std::to_string(countComponents(module.components)))
            .append("\n");
    }
    return text;
}

// Carries the same content as listText in JSON form. Descriptions are plain strings rather than
// quoted, and references become a list, which is empty instead of "none" when a module has none.
Json listJson(const std::string &masterPath, const StoreContent &content)
{
    Json modules = Json::array();
    for (const SoftwareModule &module : content.modules)
        modules.push_back({{"name", jsonText(module.name)},
                           {"description", jsonText(module.properties[moduleDescription])},
                           {"publishedAPIs", jsonPublishedApis(module.references)},
                           {"dataComponents", countComponents(module.components)}});
    return {{"masterStore", jsonText(masterPath)},
            {"publishedAPIs", jsonPublishedApis(content.publishedApis)},
            {"softwareModules", modules}};
}

} // namespace

int runList(const StoreToolCommand &command, const LibraryBinding &binding)
{
    MasterStoreSearch master;
    // Short-circuit evaluation means the master store is looked for only after the library is
    // known to be loaded, callable and complete for reading.
    if (!requireEntryPoints(binding, readingEntryPoints) || !findExistingMasterStore(master))
        return exitFailure;
    StoreContent content;
    std::string error;
    // The listing counts the data components; it reads none of their properties.
    if (!readStoreFile(master.path, content, error, ReadDepth::outline))
        return failWith("the master store cannot be read: " + error);
    // Exactly one form is printed, JSON when command.json is set and text otherwise.
    if (command.json)
        printJson(listJson(master.path, content));
    else
        printText(listText(master.path, content));
    // Reached only when the store was read and printed; every earlier failure returns exitFailure.
    return exitSuccess;
}
