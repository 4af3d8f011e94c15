/*
 * Computes a StoreDiff by matching content by identity. Published APIs and module references are
 * compared as multisets by a sorted merge in missingFrom. Modules and data components are matched
 * by name through hash maps; component paths are lists of names from the module root, and the
 * recursion descends only into components present on both sides. diffModules takes modules through
 * ModuleSource callbacks so a caller can supply one module at a time, while diffStores passes
 * in-memory vectors.
 */
#include "store_diff.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace
{

// The Published APIs of `from` that `to` lacks, counting equal ones: of two equal entries in
// `from` and one in `to`, one is missing. In the order of `from`.
std::vector<PublishedApi> missingFrom(const std::vector<PublishedApi> &from,
                                      const std::vector<PublishedApi> &to)
{
    // Indexes are sorted rather than copies, so `matched` can be marked at each entry's original
    // place and `missing` kept in from's order.
    auto sortedIndexes = [](const std::vector<PublishedApi> &apis) {
        std::vector<size_t> indexes(apis.size());
        std::iota(indexes.begin(), indexes.end(), 0);
        std::stable_sort(indexes.begin(), indexes.end(),
                         [&](size_t x, size_t y) { return publishedApiBefore(apis[x], apis[y]); });
        return indexes;
    };
    std::vector<size_t> fromOrder = sortedIndexes(from);
    std::vector<size_t> toOrder = sortedIndexes(to);
    std::vector<bool> matched(from.size(), false);
    size_t j = 0;
    // A merge walk where j only moves forward. For from {X, X, Y} and to {X}: the first X matches
    // and j reaches the end, so the second X and Y are missing, in that order.
    for (size_t index : fromOrder) {
        while (j < toOrder.size() && publishedApiBefore(to[toOrder[j]], from[index]))
            ++j;
        if (j < toOrder.size() && samePublishedApi(to[toOrder[j]], from[index])) {
            matched[index] = true;
            ++j;
        }
    }
    std::vector<PublishedApi> missing;
    for (size_t i = 0; i < from.size(); ++i)
        if (!matched[i])
            missing.push_back(from[i]);
    return missing;
}

// Type is not a ComponentProperty, so it is checked apart and its change comes first.
std::vector<PropertyChange> componentChanges(const DataComponent &a, const DataComponent &b)
{
    std::vector<PropertyChange> changes;
    if (a.type != b.type)
        changes.push_back({"type", "type", textValue(a.type), textValue(b.type)});
    for (int p = 0; p < componentPropertyCount; ++p) {
        auto property = static_cast<ComponentProperty>(p);
        Value before = componentProperty(a, property);
        Value after = componentProperty(b, property);
        if (!sameValue(before, after))
            changes.push_back(
                {componentPropertyInfo[p].key, componentPropertyInfo[p].label, before, after});
    }
    return changes;
}

std::unordered_map<std::string, size_t> indexByName(const std::vector<DataComponent> &components)
{
    std::unordered_map<std::string, size_t> index;
    index.reserve(components.size());
    for (size_t i = 0; i < components.size(); ++i)
        index.emplace(components[i].name, i);
    return index;
}

std::vector<std::string> pathTo(const std::vector<std::string> &parent, const std::string &name)
{
    std::vector<std::string> path = parent;
    path.push_back(name);
    return path;
}

void diffComponents(const std::vector<DataComponent> &a, const std::vector<DataComponent> &b,
                    const std::vector<std::string> &parent, ModuleChange &change)
{
    std::unordered_map<std::string, size_t> inB = indexByName(b);
    std::unordered_map<std::string, size_t> inA = indexByName(a);
    // A component's path is made only where a change names it: most components are unchanged.
    for (const DataComponent &before : a) {
        auto found = inB.find(before.name);
        if (found == inB.end()) {
            change.componentsRemoved.push_back(
                {pathTo(parent, before.name), before.type, before.value});
            continue;
        }
        const DataComponent &after = b[found->second];
        std::vector<PropertyChange> changes = componentChanges(before, after);
        if (!changes.empty())
            change.componentsChanged.push_back({pathTo(parent, before.name), after.type, changes});
        // Recurses when either side has children, so a component that gains children reports them
        // as added under its path.
        if (!before.children.empty() || !after.children.empty())
            diffComponents(before.children, after.children, pathTo(parent, before.name), change);
    }
    // Added and removed components are reported only at the level where they appear; their own
    // children are not listed.
    for (const DataComponent &after : b)
        if (!inA.contains(after.name))
            change.componentsAdded.push_back({pathTo(parent, after.name), after.type, after.value});
}

bool hasChanges(const ModuleChange &change)
{
    return !change.properties.empty() || !change.referencesAdded.empty() ||
           !change.referencesRemoved.empty() || !change.componentsAdded.empty() ||
           !change.componentsRemoved.empty() || !change.componentsChanged.empty();
}

ModuleChange diffModule(const SoftwareModule &a, const SoftwareModule &b)
{
    ModuleChange change;
    change.name = a.name;
    // Module properties are compared as strings, and each one that differs becomes a text
    // PropertyChange.
    for (int p = 0; p < modulePropertyCount; ++p)
        if (a.properties[p] != b.properties[p])
            change.properties.push_back({modulePropertyInfo[p].key, modulePropertyInfo[p].label,
                                         textValue(a.properties[p]), textValue(b.properties[p])});
    // In B and not in A is added; the reverse call gives removed.
    change.referencesAdded = missingFrom(b.references, a.references);
    change.referencesRemoved = missingFrom(a.references, b.references);
    // An empty parent path, so top-level components have paths of one name.
    diffComponents(a.components, b.components, {}, change);
    return change;
}

std::vector<std::string> moduleNames(const std::vector<SoftwareModule> &modules)
{
    std::vector<std::string> names;
    names.reserve(modules.size());
    for (const SoftwareModule &module : modules)
        names.push_back(module.name);
    return names;
}

} // namespace

void diffPublishedApis(const std::vector<PublishedApi> &a, const std::vector<PublishedApi> &b,
                       StoreDiff &diff)
{
    diff.publishedApisAdded = missingFrom(b, a);
    diff.publishedApisRemoved = missingFrom(a, b);
}

bool diffModules(const std::vector<std::string> &namesA, const std::vector<std::string> &namesB,
                 const ModuleSource &a, const ModuleSource &b, StoreDiff &diff,
                 const KnownAlike &knownAlike)
{
    std::unordered_map<std::string, size_t> inB;
    std::unordered_set<std::string> inA(namesA.begin(), namesA.end());
    for (size_t i = 0; i < namesB.size(); ++i)
        inB.emplace(namesB[i], i);
    for (size_t i = 0; i < namesA.size(); ++i) {
        auto found = inB.find(namesA[i]);
        if (found == inB.end()) {
            diff.modulesRemoved.push_back(namesA[i]);
            continue;
        }
        // Known-alike pairs are skipped without asking either source; a module missing from B has
        // already been counted as removed.
        if (knownAlike && knownAlike(namesA[i]))
            continue;
        const SoftwareModule *before = a(i);
        // B is not asked when A gave nothing, so a failure in A stops before B's module is read.
        const SoftwareModule *after = before != nullptr ? b(found->second) : nullptr;
        if (after == nullptr)
            return false;
        ModuleChange change = diffModule(*before, *after);
        if (hasChanges(change))
            diff.modulesChanged.push_back(std::move(change));
    }
    for (const std::string &name : namesB)
        if (!inA.contains(name))
            diff.modulesAdded.push_back(name);
    return true;
}

StoreDiff diffStores(const StoreContent &a, const StoreContent &b)
{
    StoreDiff diff;
    diffPublishedApis(a.publishedApis, b.publishedApis, diff);
    // The in-memory sources always give a non-null address, so diffModules cannot fail here.
    diffModules(
        moduleNames(a.modules), moduleNames(b.modules),
        [&a](size_t index) { return &a.modules[index]; },
        [&b](size_t index) { return &b.modules[index]; }, diff);
    return diff;
}

long long countDifferences(const StoreDiff &diff)
{
    long long count = static_cast<long long>(
        diff.publishedApisAdded.size() + diff.publishedApisRemoved.size() +
        diff.modulesAdded.size() + diff.modulesRemoved.size() + diff.otherContent.size());
    for (const ModuleChange &change : diff.modulesChanged) {
        // A changed component counts once per changed property, so a new description and a new
        // value count 2.
        count +=
            static_cast<long long>(change.properties.size() + change.referencesAdded.size() +
                                   change.referencesRemoved.size() + change.componentsAdded.size() +
                                   change.componentsRemoved.size());
        for (const ComponentChange &component : change.componentsChanged)
            count += static_cast<long long>(component.changes.size());
    }
    return count;
}
