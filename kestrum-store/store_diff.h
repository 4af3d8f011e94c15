// What differs between two stores, A and B, by identity rather than by place in the file:
// Published APIs by name, type, major and minor version; software modules by name; data
// components by their path of names within their module; Published API references by the
// identity of the Published API they point to. Order does not count. "Added" is in B and not
// in A, "removed" in A and not in B.
//
// Shared by `diff`, the check after `restore` and the reload comparison of `check`.
#ifndef KESTRUM_STORE_DIFF_H
#define KESTRUM_STORE_DIFF_H

#include "store_content.h"

#include <functional>
#include <string>
#include <vector>

struct PropertyChange {
    std::string key;   // as in JSON: "description", "value", "type", ...
    std::string label; // as in the text output
    Value a;
    Value b;
};

struct ComponentEntry {
    std::vector<std::string> path;
    std::string type;
    Value value;
};

struct ComponentChange {
    std::vector<std::string> path;
    std::string type; // B's
    std::vector<PropertyChange> changes;
};

struct ModuleChange {
    std::string name;
    std::vector<PropertyChange> properties;
    std::vector<PublishedApi> referencesAdded;
    std::vector<PublishedApi> referencesRemoved;
    std::vector<ComponentEntry> componentsAdded;
    std::vector<ComponentEntry> componentsRemoved;
    std::vector<ComponentChange> componentsChanged;
};

// A place in a store that holds content the library does not show (other_content.h).
enum class OtherPlaceKind { store, publishedApi, module, reference, component };

struct OtherPlace {
    OtherPlaceKind kind = OtherPlaceKind::store;
    PublishedApi api;              // publishedApi; reference: the Published API referred to
    std::string module;            // module, reference, component
    std::vector<std::string> path; // component
};

struct OtherContentChange {
    OtherPlace place;
    std::string what; // "attribute 'unit'", "value", "major version", ...; "" for other content
    Value a;          // a text, or none where A has none
    Value b;
};

struct StoreDiff {
    std::vector<PublishedApi> publishedApisAdded;
    std::vector<PublishedApi> publishedApisRemoved;
    std::vector<std::string> modulesAdded;
    std::vector<std::string> modulesRemoved;
    std::vector<ModuleChange> modulesChanged;
    std::vector<OtherContentChange> otherContent;
};

StoreDiff diffStores(const StoreContent &a, const StoreContent &b);

// The parts of diffStores, for a comparison that reads the stores a module at a time.
void diffPublishedApis(const std::vector<PublishedApi> &a, const std::vector<PublishedApi> &b,
                       StoreDiff &diff);

// A store's software module at an index of its list; null when it cannot be read.
using ModuleSource = std::function<const SoftwareModule *(size_t index)>;

// Whether the modules of that name in A and B are known to be alike without reading them.
using KnownAlike = std::function<bool(const std::string &name)>;

// Compares the modules of A and B, given their names in the order of each store, matching them
// by name; each matched pair not known alike is asked of the sources in A's order, and only
// while the sources answer. False when a source did not.
bool diffModules(const std::vector<std::string> &namesA, const std::vector<std::string> &namesB,
                 const ModuleSource &a, const ModuleSource &b, StoreDiff &diff,
                 const KnownAlike &knownAlike = nullptr);

// Each Published API, module, reference and data component added or removed, each module
// property and each data component property that changed, and each change of content the
// library does not show counts one.
long long countDifferences(const StoreDiff &diff);

#endif
