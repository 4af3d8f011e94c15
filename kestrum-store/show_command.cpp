// kestrum-store show MODULE: one software module with its properties, its Published API
// references and its whole data component tree.
#include "command_line.h"
#include "json_output.h"
#include "master_store.h"
#include "subcommands.h"
#include "tool_output.h"
#include "value_text.h"

#include "store/store_reading.h"

namespace
{

// Decides whether a property is left out of the text output: empty text, integer 0 and false count
// as defaults, while real and valueless properties never do, so they are always printed.
bool isDefault(const Value &value)
{
    switch (value.kind) {
    case ValueKind::text:
        return value.text.empty();
    case ValueKind::integer:
        return value.integer == 0;
    case ValueKind::logical:
        return !value.logical;
    case ValueKind::real:
    case ValueKind::none:
        break;
    }
    return false;
}

// A component's line, then its properties other than the value that are not at their
// defaults ("- label: value"), then what a structure holds, one level deeper.
void appendComponents(std::string &text, const std::vector<DataComponent> &components,
                      const std::string &indent)
{
    for (const DataComponent &component : components) {
        text.append(indent).append(visibleText(component.name)).append(" (");
        text.append(visibleText(component.type)).append(")");
        if (component.value.kind != ValueKind::none)
            text.append(" = ").append(valueText(component.value));
        text += "\n";
        // Starts after componentValue because the value is already on the component's own line
        // after " = "; this relies on componentValue coming before every other property in the
        // enum.
        for (int p = componentValue + 1; p < componentPropertyCount; ++p) {
            Value value = componentProperty(component, static_cast<ComponentProperty>(p));
            if (isDefault(value))
                continue;
            text.append(indent).append("  - ").append(componentPropertyInfo[p].label);
            text.append(": ").append(valueText(value)).append("\n");
        }
        // Every component recurses with two more spaces of indent; a component without children
        // adds no lines.
        appendComponents(text, component.children, indent + "  ");
    }
}

// Builds the text report: the module's properties (each printed, defaults included, quoted), then
// its API references, then the indented component tree.
std::string showText(const SoftwareModule &module)
{
    std::string text = "Software module: ";
    text.append(visibleText(module.name)).append("\n");
    for (int p = 0; p < modulePropertyCount; ++p)
        text.append("  ")
            .append(modulePropertyInfo[p].label)
            .append(": ")
            .append(quotedText(module.properties[p]))
            .append("\n");
    // An empty list gets "none" on the heading line, so the section never ends up as a bare
    // heading.
    text += module.references.empty() ? "  Published APIs: none\n" : "  Published APIs:\n";
    for (const PublishedApi &api : module.references)
        text.append("    ").append(publishedApiText(api)).append("\n");
    text += module.components.empty() ? "  Data components: none\n" : "  Data components:\n";
    appendComponents(text, module.components, "    ");
    return text;
}

// Unlike the text output, every property is written, the value and the defaults included, so JSON
// readers always find every key.
Json componentsJson(const std::vector<DataComponent> &components)
{
    Json list = Json::array();
    for (const DataComponent &component : components) {
        Json item = {{"name", jsonText(component.name)}, {"type", jsonText(component.type)}};
        for (int p = 0; p < componentPropertyCount; ++p)
            item[componentPropertyInfo[p].key] =
                jsonValue(componentProperty(component, static_cast<ComponentProperty>(p)));
        // Only structures get a "dataComponents" key; other components have none rather than an
        // empty array.
        if (isStructure(component))
            item["dataComponents"] = componentsJson(component.children);
        list.push_back(item);
    }
    return list;
}

// Wraps the module under "softwareModule" beside the master store path that was read, so the JSON
// always says which store it describes.
Json showJson(const std::string &masterPath, const SoftwareModule &module)
{
    Json item = {{"name", jsonText(module.name)}};
    for (int p = 0; p < modulePropertyCount; ++p)
        item[modulePropertyInfo[p].key] = jsonText(module.properties[p]);
    item["publishedAPIs"] = jsonPublishedApis(module.references);
    item["dataComponents"] = componentsJson(module.components);
    return {{"masterStore", jsonText(masterPath)}, {"softwareModule", item}};
}

} // namespace

// Checks the library entry points, then finds the master store, then loads it and reads one
// module; any failed check ends with exitFailure before the store is opened.
int runShow(const StoreToolCommand &command, const LibraryBinding &binding)
{
    MasterStoreSearch master;
    if (!requireEntryPoints(binding, readingEntryPoints) ||
        !requireEntryPoints(binding, {entry_GetSoftwareModuleItemByName}) ||
        !findExistingMasterStore(master))
        return exitFailure;
    // Takes the first operand as the module name, so the command needs at least one operand.
    const std::string &name = command.operands.front();
    IviHandle config = 0;
    std::string error;
    if (!loadStore(master.path, config, error))
        return failWith("the master store cannot be read: " + error);
    SoftwareModule module;
    ModuleLookup lookup = readModuleNamed(config, name, module, error);
    // Closed before the lookup result is looked at, so the handle is released on the found,
    // not-found and failed paths alike.
    closeStore(config);
    // Not-found and read failure are told apart: the first names the store and module, the second
    // passes the reader's error on.
    if (lookup == ModuleLookup::notFound)
        return failWith(std::string("the master store ").append(master.path) +
                        " has no software module named '" + name + "'");
    if (lookup == ModuleLookup::failed)
        return failWith("the master store cannot be read: " + error);
    if (command.json)
        printJson(showJson(master.path, module));
    else
        printText(showText(module));
    return exitSuccess;
}
