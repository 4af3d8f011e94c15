#include "diff_output.h"

#include "value_text.h"

namespace
{

std::string componentEntryText(const ComponentEntry &entry)
{
    std::string text = componentPathText(entry.path);
    text.append(" (").append(visibleText(entry.type)).append(")");
    if (entry.value.kind != ValueKind::none)
        text.append(" = ").append(valueText(entry.value));
    return text;
}

void appendLine(std::string &text, const std::string &indent, const char *what,
                const std::string &detail)
{
    text.append(indent).append(what).append(": ").append(detail).append("\n");
}

void appendChanges(std::string &text, const std::vector<PropertyChange> &changes,
                   const std::string &indent)
{
    for (const PropertyChange &change : changes)
        appendLine(text, indent, change.label.c_str(),
                   valueText(change.a) + " -> " + valueText(change.b));
}

void appendModuleChange(std::string &text, const ModuleChange &change, const std::string &indent)
{
    appendLine(text, indent, "Software module changed", visibleText(change.name));
    std::string inner = indent + "  ";
    appendChanges(text, change.properties, inner);
    for (const PublishedApi &api : change.referencesAdded)
        appendLine(text, inner, "Published API reference added", publishedApiText(api));
    for (const PublishedApi &api : change.referencesRemoved)
        appendLine(text, inner, "Published API reference removed", publishedApiText(api));
    for (const ComponentEntry &entry : change.componentsAdded)
        appendLine(text, inner, "Data component added", componentEntryText(entry));
    for (const ComponentEntry &entry : change.componentsRemoved)
        appendLine(text, inner, "Data component removed", componentEntryText(entry));
    for (const ComponentChange &component : change.componentsChanged) {
        appendLine(text, inner, "Data component changed",
                   componentPathText(component.path) + " (" + visibleText(component.type) + ")");
        appendChanges(text, component.changes, inner + "  ");
    }
}

Json changesJson(const std::vector<PropertyChange> &changes)
{
    Json list = Json::array();
    for (const PropertyChange &change : changes)
        list.push_back(
            {{"property", change.key}, {"a", jsonValue(change.a)}, {"b", jsonValue(change.b)}});
    return list;
}

Json componentEntriesJson(const std::vector<ComponentEntry> &entries)
{
    Json list = Json::array();
    for (const ComponentEntry &entry : entries)
        list.push_back({{"path", jsonPath(entry.path)},
                        {"type", jsonText(entry.type)},
                        {"value", jsonValue(entry.value)}});
    return list;
}

Json moduleChangeJson(const ModuleChange &change)
{
    Json changed = Json::array();
    for (const ComponentChange &component : change.componentsChanged)
        changed.push_back({{"path", jsonPath(component.path)},
                           {"type", jsonText(component.type)},
                           {"properties", changesJson(component.changes)}});
    return {{"name", jsonText(change.name)},
            {"properties", changesJson(change.properties)},
            {"publishedAPIReferences",
             {{"added", jsonPublishedApis(change.referencesAdded)},
              {"removed", jsonPublishedApis(change.referencesRemoved)}}},
            {"dataComponents",
             {{"added", componentEntriesJson(change.componentsAdded)},
              {"removed", componentEntriesJson(change.componentsRemoved)},
              {"changed", changed}}}};
}

Json namesJson(const std::vector<std::string> &names)
{
    Json list = Json::array();
    for (const std::string &name : names)
        list.push_back(jsonText(name));
    return list;
}

} // namespace

std::string diffText(const StoreDiff &diff, const std::string &indent)
{
    std::string text;
    for (const PublishedApi &api : diff.publishedApisAdded)
        appendLine(text, indent, "Published API added", publishedApiText(api));
    for (const PublishedApi &api : diff.publishedApisRemoved)
        appendLine(text, indent, "Published API removed", publishedApiText(api));
    for (const std::string &name : diff.modulesAdded)
        appendLine(text, indent, "Software module added", visibleText(name));
    for (const std::string &name : diff.modulesRemoved)
        appendLine(text, indent, "Software module removed", visibleText(name));
    for (const ModuleChange &change : diff.modulesChanged)
        appendModuleChange(text, change, indent);
    return text;
}

Json diffJson(const StoreDiff &diff)
{
    Json changed = Json::array();
    for (const ModuleChange &change : diff.modulesChanged)
        changed.push_back(moduleChangeJson(change));
    return {{"differences", countDifferences(diff)},
            {"publishedAPIs",
             {{"added", jsonPublishedApis(diff.publishedApisAdded)},
              {"removed", jsonPublishedApis(diff.publishedApisRemoved)}}},
            {"softwareModules",
             {{"added", namesJson(diff.modulesAdded)},
              {"removed", namesJson(diff.modulesRemoved)},
              {"changed", changed}}}};
}
