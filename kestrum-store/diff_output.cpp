/*
 * Renders a StoreDiff two ways: diffText as indented lines for people, diffJson as one Json object
 * for scripts. Both walk the diff in the same order: published APIs added and removed, software
 * modules added, removed and changed, then other content. A changed module opens into its property
 * changes, its Published API reference changes and its data component changes, each written two
 * spaces deeper than the module line. A changed component's property changes go two spaces deeper
 * again. The helpers keep no state: each appends to the string it is given or returns a new Json
 * value.
 */
#include "diff_output.h"

#include "value_text.h"

namespace
{

std::string componentEntryText(const ComponentEntry &entry)
{
    std::string text = componentPathText(entry.path);
    text.append(" (").append(visibleText(entry.type)).append(")");
    // The value is shown only when there is one, so a component without a value reads as just
    // "path (type)".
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
    // Every line inside a changed module gets two more spaces: an indent of "  " gives "    "
    // here.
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
        // A component's own property changes sit two spaces below its "Data component changed"
        // line, so four below the module line.
        appendChanges(text, component.changes, inner + "  ");
    }
}

std::string otherPlaceText(const OtherPlace &place)
{
    // Built once for the three kinds that name a module; the store and publishedApi cases ignore
    // it.
    std::string module = "software module " + visibleText(place.module);
    switch (place.kind) {
    case OtherPlaceKind::store:
        return "the store";
    case OtherPlaceKind::publishedApi:
        return "Published API " + publishedApiText(place.api);
    case OtherPlaceKind::module:
        return module;
    case OtherPlaceKind::reference:
        return module + ", Published API reference " + publishedApiText(place.api);
    case OtherPlaceKind::component:
        return module + ", data component " + componentPathText(place.path);
    }
    // Reached only for a kind outside the five cases, which then prints as an empty place followed
    // by ": ".
    return "";
}

std::string otherSideText(const Value &side)
{
    // A missing side prints as "(absent)" and a present one goes through quotedText, so an absent
    // value and a present empty text read differently.
    return side.kind == ValueKind::none ? "(absent)" : quotedText(side.text);
}

std::string otherChangeText(const OtherContentChange &change)
{
    std::string text = otherPlaceText(change.place) + ": ";
    // An empty `what` marks content with no name to show; the Json form writes it as "content".
    if (change.what.empty())
        return text + "elements, comments or text the library keeps but does not show";
    if (change.what == "bytes")
        return text + "the files differ, in a form kestrum-store cannot compare beyond what "
                      "the library shows";
    // Version changes print the raw texts of both sides, with no quoting and no check for an
    // absent side.
    if (change.what == "major version" || change.what == "minor version")
        return text + change.what + ": " + change.a.text + " -> " + change.b.text;
    return text + visibleText(change.what) + ": " + otherSideText(change.a) + " -> " +
           otherSideText(change.b);
}

Json otherPlaceJson(const OtherPlace &place)
{
    // These names are indexed by the enum's underlying value, so they must stay in the order of
    // OtherPlaceKind's values.
    const char *kinds[] = {"store", "publishedAPI", "softwareModule", "publishedAPIReference",
                           "dataComponent"};
    Json json = {{"kind", kinds[static_cast<int>(place.kind)]}};
    // Keys follow the kind: "publishedAPI" for publishedApi and reference, "softwareModule" for
    // module, reference and component, and "path" for component only.
    if (place.kind == OtherPlaceKind::publishedApi || place.kind == OtherPlaceKind::reference)
        json["publishedAPI"] = jsonPublishedApi(place.api);
    if (place.kind != OtherPlaceKind::store && place.kind != OtherPlaceKind::publishedApi)
        json["softwareModule"] = jsonText(place.module);
    if (place.kind == OtherPlaceKind::component)
        json["path"] = jsonPath(place.path);
    return json;
}

Json otherContentJson(const std::vector<OtherContentChange> &changes)
{
    Json list = Json::array();
    auto side = [](const Value &value) {
        // An absent side becomes Json null, in the same way the text form prints "(absent)".
        return value.kind == ValueKind::none ? Json(nullptr) : jsonText(value.text);
    };
    for (const OtherContentChange &change : changes)
        list.push_back({{"place", otherPlaceJson(change.place)},
                        {"what", change.what.empty() ? Json("content") : jsonText(change.what)},
                        {"a", side(change.a)},
                        {"b", side(change.b)}});
    return list;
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
    // Each list of added and removed items is written even when it is empty, so a script always
    // finds the same keys.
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

// Each section loops over its own list, so an empty diff gives an empty string.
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
    for (const OtherContentChange &change : diff.otherContent)
        appendLine(text, indent, "Other content changed", otherChangeText(change));
    return text;
}

Json diffJson(const StoreDiff &diff)
{
    Json changed = Json::array();
    for (const ModuleChange &change : diff.modulesChanged)
        changed.push_back(moduleChangeJson(change));
    // The count comes from countDifferences, not from the sizes of the lists written below it.
    return {{"differences", countDifferences(diff)},
            {"publishedAPIs",
             {{"added", jsonPublishedApis(diff.publishedApisAdded)},
              {"removed", jsonPublishedApis(diff.publishedApisRemoved)}}},
            {"softwareModules",
             {{"added", namesJson(diff.modulesAdded)},
              {"removed", namesJson(diff.modulesRemoved)},
              {"changed", changed}}},
            {"otherContent", otherContentJson(diff.otherContent)}};
}
