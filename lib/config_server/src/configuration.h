// A configuration: one store held as a pugixml document, which is the model itself, so that
// content the library does not know survives a load and a save untouched.
#ifndef KESTRUM_CONFIG_SERVER_CONFIGURATION_H
#define KESTRUM_CONFIG_SERVER_CONFIGURATION_H

#include "file_io.h"
#include "handle_list.h"
#include "kestrum/config_server.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace config_server
{

enum class HandleKind : std::uint8_t {
    configuration,
    softwareModuleCollection,
    publishedApiCollection,
    referenceCollection,
    dataComponentCollection,
    softwareModule,
    publishedApi,
    dataComponent,
};

// The four kinds of ordered item lists.
enum class ListKind : std::uint8_t { softwareModules, publishedApis, references, dataComponents };

// A list is known by the element that owns it: the store's root element for the two lists of
// the store, a software module or a structure for the others.
struct ListKey {
    pugi::xml_node_struct *owner = nullptr;
    ListKind kind = ListKind::softwareModules;

    bool operator==(const ListKey &) const = default;
};

struct ListKeyHash {
    std::size_t operator()(const ListKey &key) const
    {
        return std::hash<const void *>()(key.owner) * 4 + static_cast<std::size_t>(key.kind);
    }
};

// Transparent, so that a name index is searched with a string_view.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const
    {
        return std::hash<std::string_view>()(name);
    }
};

// A list's items in document order, and for data components the items by name, made on the
// first look-up by name: a collection of n components is then filled in O(n), not O(n^2).
struct ItemList {
    std::vector<pugi::xml_node> items;
    std::unordered_map<std::string, pugi::xml_node, NameHash, std::equal_to<>> byName;
    bool namesIndexed = false;
};

// What a load produces; it replaces a configuration's content only as a whole.
struct StoreContent {
    std::unique_ptr<char[]> sourceBytes; // the document's strings point into these bytes
    pugi::xml_document document;
    std::unordered_map<std::string, pugi::xml_node> modulesByName;
    std::unordered_map<std::string, pugi::xml_node> apisById;
};

// The file a configuration was loaded from or last saved to, as it was then: the path the
// caller named it by (absolute, its links not followed) and the path of the file itself.
struct KnownFile {
    std::string resolvedPath;
    file_io::FileIdentity identity;
    std::uint64_t contentHash = 0;
    std::string namedPath;
};

struct Configuration {
    std::uint32_t id = 0;
    std::unique_ptr<StoreContent> content;
    // Item lists in document order, built on first use so that item-by-index stays constant.
    std::unordered_map<ListKey, ItemList, ListKeyHash> lists;
    // The list last looked up, as a walk asks for the same one call after call; reset whenever
    // a list is dropped (the map's elements stay put as it grows).
    ListKey lastListKey;
    ItemList *lastList = nullptr;
    // Handles of each item or item-owned collection, so that a destroy invalidates only the
    // handles inside the destroyed subtree.
    std::unordered_map<pugi::xml_node_struct *, HandleList> handlesByNode;
    // The entry of the element whose last handle went last, kept for the next element to take:
    // a walk takes and disposes of a handle per item, and would otherwise make and free one each.
    std::unordered_map<pugi::xml_node_struct *, HandleList>::node_type spareOwnerEntry;
    // The configuration's own handle and the handles of the store's two collections.
    HandleList storeHandles;
    std::uint64_t nextApiNumber = 1;
    bool loadFailed = false;
    std::optional<KnownFile> knownFile;
};

inline pugi::xml_node storeRoot(const Configuration &config)
{
    return config.content->document.document_element();
}

} // namespace config_server

#endif
