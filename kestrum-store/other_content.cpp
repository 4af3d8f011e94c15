#include "other_content.h"

#include "host_files.h"
#include "store_format/store_format.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <pugixml.hpp>
#include <unordered_map>

namespace fmt = store_format;

namespace
{

// What one element holds beyond its properties: named items (unknown attributes, a value the
// library does not read, the state of a version number), sorted by name, and its other child
// nodes in a canonical form, in order.
struct Residual {
    std::vector<std::pair<std::string, std::string>> items;
    std::string content;

    bool empty() const
    {
        return items.empty() && content.empty();
    }
    bool operator==(const Residual &other) const = default;
    bool operator<(const Residual &other) const
    {
        return items != other.items ? items < other.items : content < other.content;
    }
};

struct PlaceResiduals {
    OtherPlace place;
    std::vector<Residual> residuals; // one for each element of that identity
};

// By a key of the place's identity, which orders the places as they are told: the store, the
// Published APIs, then each module followed by its references and data components.
struct FileResiduals {
    std::map<std::string, PlaceResiduals> places;
};

void appendToken(std::string &out, std::string_view text)
{
    out.append(std::to_string(text.size())).append(":").append(text);
}

// Text as the library reads it: a carriage return is a line feed, and text made only of blanks,
// tabs and line breaks is layout, not content.
void appendText(std::string &out, std::string_view text)
{
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return;
    std::string normal(text);
    std::replace(normal.begin(), normal.end(), '\r', '\n');
    out += 'T';
    appendToken(out, normal);
}

// A node and all it holds, such that two nodes give the same text exactly when they hold the
// same content: attribute order and layout do not count.
void appendCanonical(std::string &out, pugi::xml_node node)
{
    switch (node.type()) {
    case pugi::node_element: {
        out += 'E';
        appendToken(out, node.name());
        std::vector<std::pair<std::string_view, std::string_view>> attributes;
        for (pugi::xml_attribute attribute : node.attributes())
            attributes.emplace_back(attribute.name(), attribute.value());
        std::sort(attributes.begin(), attributes.end());
        for (const auto &[name, value] : attributes) {
            out += 'A';
            appendToken(out, name);
            appendToken(out, value);
        }
        for (pugi::xml_node child : node.children())
            appendCanonical(out, child);
        out += ')';
        return;
    }
    case pugi::node_pcdata:
    case pugi::node_cdata:
        appendText(out, node.value());
        return;
    case pugi::node_comment:
        out += 'C';
        appendToken(out, node.value());
        return;
    case pugi::node_pi:
        out += 'P';
        appendToken(out, node.name());
        appendToken(out, node.value());
        return;
    default: // the declaration: not content
        return;
    }
}

template <std::size_t count>
void addUnknownAttributes(pugi::xml_node element, const char *const (&known)[count],
                          Residual &residual, const std::string &of = "")
{
    for (pugi::xml_attribute attribute : element.attributes())
        if (!fmt::isListed(known, attribute.name()))
            residual.items.emplace_back("attribute '" + std::string(attribute.name()) + "'" + of,
                                        attribute.value());
}

int32_t versionNumber(pugi::xml_attribute attribute)
{
    int32_t number = 0;
    std::string_view text = attribute.value();
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

PublishedApi apiIdentity(pugi::xml_node element)
{
    return {element.attribute(fmt::nameAttribute).value(),
            element.attribute(fmt::typeAttribute).value(),
            versionNumber(element.attribute(fmt::majorVersionAttribute)),
            versionNumber(element.attribute(fmt::minorVersionAttribute))};
}

std::string apiKey(const PublishedApi &api)
{
    std::string key;
    appendToken(key, api.name);
    appendToken(key, api.type);
    appendToken(key, std::to_string(api.major));
    appendToken(key, std::to_string(api.minor));
    return key;
}

struct Walk {
    FileResiduals &out;
    std::unordered_map<std::string_view, pugi::xml_node> apisById;
};

void record(Walk &walk, const std::string &key, OtherPlace place, Residual residual)
{
    if (residual.empty())
        return;
    std::sort(residual.items.begin(), residual.items.end());
    PlaceResiduals &entry = walk.out.places[key];
    if (entry.residuals.empty())
        entry.place = std::move(place);
    entry.residuals.push_back(std::move(residual));
}

bool isElementNamed(pugi::xml_node node, const char *name)
{
    return node.type() == pugi::node_element && std::string_view(node.name()) == name;
}

void walkComponent(Walk &walk, pugi::xml_node element, const std::string &module,
                   std::vector<std::string> &path, std::string &key)
{
    Residual residual;
    addUnknownAttributes(element, fmt::componentAttributes, residual);
    std::string_view type = element.attribute(fmt::typeAttribute).value();
    pugi::xml_attribute value = element.attribute(fmt::valueAttribute);
    if (value && !fmt::hasValueType(type))
        residual.items.emplace_back("value", value.value());
    bool structure = type == fmt::structureType;
    std::size_t keyLength = key.size();
    for (pugi::xml_node child : element.children()) {
        if (!structure || !isElementNamed(child, fmt::componentElement)) {
            appendCanonical(residual.content, child);
            continue;
        }
        std::string name = child.attribute(fmt::nameAttribute).value();
        appendToken(key, name);
        path.push_back(std::move(name));
        walkComponent(walk, child, module, path, key);
        path.pop_back();
        key.resize(keyLength);
    }
    if (!residual.empty())
        record(walk, key, {OtherPlaceKind::component, {}, module, path}, std::move(residual));
}

void walkReference(Walk &walk, pugi::xml_node element, const std::string &module)
{
    Residual residual;
    addUnknownAttributes(element, fmt::referenceAttributes, residual);
    for (pugi::xml_node child : element.children())
        appendCanonical(residual.content, child);
    if (residual.empty())
        return;
    std::string_view id = element.attribute(fmt::refAttribute).value();
    auto target = walk.apisById.find(id);
    PublishedApi api = target != walk.apisById.end() ? apiIdentity(target->second)
                                                     : PublishedApi{std::string(id), "", 0, 0};
    std::string key = "2";
    appendToken(key, module);
    key += "r" + apiKey(api);
    record(walk, key, {OtherPlaceKind::reference, api, module, {}}, std::move(residual));
}

void walkModule(Walk &walk, pugi::xml_node element)
{
    std::string module = element.attribute(fmt::nameAttribute).value();
    Residual residual;
    addUnknownAttributes(element, fmt::moduleAttributes, residual);
    for (pugi::xml_node child : element.children()) {
        if (isElementNamed(child, fmt::referenceElement)) {
            walkReference(walk, child, module);
        } else if (isElementNamed(child, fmt::componentElement)) {
            std::vector<std::string> path = {child.attribute(fmt::nameAttribute).value()};
            std::string key = "2";
            appendToken(key, module);
            key += "c";
            appendToken(key, path.front());
            walkComponent(walk, child, module, path, key);
        } else {
            appendCanonical(residual.content, child);
        }
    }
    std::string key = "2";
    appendToken(key, module);
    record(walk, key, {OtherPlaceKind::module, {}, module, {}}, std::move(residual));
}

std::string versionState(pugi::xml_attribute attribute)
{
    return attribute ? std::to_string(versionNumber(attribute)) : "not set";
}

// A Published API's version numbers are always recorded: absent means "not set", which the
// library reads as 0.
void walkApi(Walk &walk, pugi::xml_node element)
{
    Residual residual;
    addUnknownAttributes(element, fmt::apiAttributes, residual);
    residual.items.emplace_back("major version",
                                versionState(element.attribute(fmt::majorVersionAttribute)));
    residual.items.emplace_back("minor version",
                                versionState(element.attribute(fmt::minorVersionAttribute)));
    for (pugi::xml_node child : element.children())
        appendCanonical(residual.content, child);
    PublishedApi api = apiIdentity(element);
    record(walk, "1" + apiKey(api), {OtherPlaceKind::publishedApi, api, {}, {}},
           std::move(residual));
}

constexpr const char *noAttributes[] = {""};

// The root's own content and that of its two collections, each in a part of its own.
void walkRoot(Walk &walk, pugi::xml_node root, Residual &store)
{
    addUnknownAttributes(root, fmt::storeAttributes, store);
    std::string apis;
    std::string modules;
    std::string own;
    for (pugi::xml_node child : root.children()) {
        if (isElementNamed(child, fmt::apisElement)) {
            addUnknownAttributes(child, noAttributes, store, " of PublishedAPIs");
            for (pugi::xml_node item : child.children())
                if (isElementNamed(item, fmt::apiElement))
                    walkApi(walk, item);
                else
                    appendCanonical(apis, item);
        } else if (isElementNamed(child, fmt::modulesElement)) {
            addUnknownAttributes(child, noAttributes, store, " of SoftwareModules");
            for (pugi::xml_node item : child.children())
                if (isElementNamed(item, fmt::moduleElement))
                    walkModule(walk, item);
                else
                    appendCanonical(modules, item);
        } else {
            appendCanonical(own, child);
        }
    }
    if (!own.empty() || !apis.empty() || !modules.empty()) {
        appendToken(store.content, own);
        appendToken(store.content, apis);
        appendToken(store.content, modules);
    }
}

void indexApis(Walk &walk, pugi::xml_node root)
{
    for (pugi::xml_node collection : root.children(fmt::apisElement))
        for (pugi::xml_node api : collection.children(fmt::apiElement))
            walk.apisById.emplace(api.attribute(fmt::idAttribute).value(), api);
}

// False when the document is not in the store format.
bool walkDocument(const pugi::xml_document &document, FileResiduals &out)
{
    pugi::xml_node root = document.document_element();
    if (!isElementNamed(root, fmt::storeElement))
        return false;
    Walk walk{out, {}};
    indexApis(walk, root);
    Residual store;
    std::string outside;
    for (pugi::xml_node child : document.children())
        if (child == root)
            walkRoot(walk, root, store);
        else
            appendCanonical(outside, child);
    if (!outside.empty())
        appendToken(store.content.insert(0, "O"), outside);
    record(walk, "0", {}, std::move(store));
    return true;
}

// Whether elements nest deeper than `limit` below `node`, found without recursion: the walk
// above recurses, and a file may have changed since the library refused such nesting.
bool nestsDeeperThan(pugi::xml_node node, int limit)
{
    int depth = 0;
    pugi::xml_node at = node.first_child();
    while (at && at != node) {
        if (at.first_child()) {
            if (++depth > limit)
                return true;
            at = at.first_child();
            continue;
        }
        while (at != node && !at.next_sibling()) {
            at = at.parent();
            --depth;
        }
        if (at != node)
            at = at.next_sibling();
    }
    return false;
}

// The library refuses a file nested deeper than 300 elements.
constexpr int deepestWalk = 300;

// The parse of the library, but for the checks it makes on top.
constexpr unsigned parseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol |
                                  pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration |
                                  pugi::parse_doctype;

// `storeFormat` is false for a file that is not a store in the documented format.
bool readResiduals(const std::string &path, FileResiduals &out, bool &storeFormat,
                   std::string &error)
{
    std::string bytes;
    if (!readFileBytes(path, bytes, error))
        return false;
    pugi::xml_document document;
    pugi::xml_parse_result parsed =
        document.load_buffer_inplace(bytes.data(), bytes.size(), parseOptions, pugi::encoding_utf8);
    if (parsed.status == pugi::status_out_of_memory) {
        error = "out of memory";
        return false;
    }
    storeFormat = parsed && !nestsDeeperThan(document, deepestWalk) && walkDocument(document, out);
    return true;
}

const ModuleChange *moduleChangeOf(const StoreDiff &diff, const std::string &module)
{
    for (const ModuleChange &change : diff.modulesChanged)
        if (change.name == module)
            return &change;
    return nullptr;
}

bool holdsApi(const std::vector<PublishedApi> &apis, const PublishedApi &api)
{
    return std::any_of(apis.begin(), apis.end(), [&api](const PublishedApi &listed) {
        return samePublishedApi(listed, api);
    });
}

bool holdsPathOf(const std::vector<ComponentEntry> &entries, const std::vector<std::string> &path)
{
    return std::any_of(entries.begin(), entries.end(), [&path](const ComponentEntry &entry) {
        return entry.path.size() <= path.size() &&
               std::equal(entry.path.begin(), entry.path.end(), path.begin());
    });
}

// Whether the place is in only one of the stores, which `diff` already tells.
bool addedOrRemoved(const StoreDiff &diff, const OtherPlace &place)
{
    switch (place.kind) {
    case OtherPlaceKind::store:
        return false;
    case OtherPlaceKind::publishedApi:
        return holdsApi(diff.publishedApisAdded, place.api) ||
               holdsApi(diff.publishedApisRemoved, place.api);
    default:
        break;
    }
    auto named = [&place](const std::string &name) { return name == place.module; };
    if (std::any_of(diff.modulesAdded.begin(), diff.modulesAdded.end(), named) ||
        std::any_of(diff.modulesRemoved.begin(), diff.modulesRemoved.end(), named))
        return true;
    const ModuleChange *change = moduleChangeOf(diff, place.module);
    if (change == nullptr)
        return false;
    if (place.kind == OtherPlaceKind::reference)
        return holdsApi(change->referencesAdded, place.api) ||
               holdsApi(change->referencesRemoved, place.api);
    return place.kind == OtherPlaceKind::component &&
           (holdsPathOf(change->componentsAdded, place.path) ||
            holdsPathOf(change->componentsRemoved, place.path));
}

void compareResiduals(const OtherPlace &place, const Residual &a, const Residual &b,
                      std::vector<OtherContentChange> &changes)
{
    auto itemA = a.items.begin();
    auto itemB = b.items.begin();
    while (itemA != a.items.end() || itemB != b.items.end()) {
        bool fromA =
            itemB == b.items.end() || (itemA != a.items.end() && itemA->first <= itemB->first);
        bool fromB =
            itemA == a.items.end() || (itemB != b.items.end() && itemB->first <= itemA->first);
        const std::string &what = fromA ? itemA->first : itemB->first;
        Value before = fromA ? textValue(itemA->second) : Value{};
        Value after = fromB ? textValue(itemB->second) : Value{};
        if (!fromA || !fromB || itemA->second != itemB->second)
            changes.push_back({place, what, before, after});
        itemA += fromA ? 1 : 0;
        itemB += fromB ? 1 : 0;
    }
    if (a.content != b.content)
        changes.push_back({place, "", Value{}, Value{}});
}

void comparePlace(const StoreDiff &diff, const PlaceResiduals *a, const PlaceResiduals *b,
                  std::vector<OtherContentChange> &changes)
{
    std::vector<Residual> inA = a != nullptr ? a->residuals : std::vector<Residual>{};
    std::vector<Residual> inB = b != nullptr ? b->residuals : std::vector<Residual>{};
    std::sort(inA.begin(), inA.end());
    std::sort(inB.begin(), inB.end());
    const OtherPlace &place = a != nullptr ? a->place : b->place;
    if (inA == inB || addedOrRemoved(diff, place))
        return;
    std::size_t count = std::max(inA.size(), inB.size());
    inA.resize(count);
    inB.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        compareResiduals(place, inA[i], inB[i], changes);
}

bool compareBytes(const std::string &pathA, const std::string &pathB, bool &same,
                  std::string &error, char &failedSide)
{
    std::string a;
    std::string b;
    failedSide = 'a';
    if (!readFileBytes(pathA, a, error))
        return false;
    failedSide = 'b';
    if (!readFileBytes(pathB, b, error))
        return false;
    same = a == b;
    return true;
}

} // namespace

bool diffOtherContent(const std::string &pathA, const std::string &pathB, StoreDiff &diff,
                      std::string &error, char &failedSide)
{
    FileResiduals a;
    FileResiduals b;
    bool formA = false;
    bool formB = false;
    failedSide = 'a';
    if (!readResiduals(pathA, a, formA, error))
        return false;
    failedSide = 'b';
    if (!readResiduals(pathB, b, formB, error))
        return false;
    if (!formA || !formB) {
        // Only the bytes can tell; what the library shows already differs, or they say it.
        if (countDifferences(diff) != 0)
            return true;
        bool same = false;
        if (!compareBytes(pathA, pathB, same, error, failedSide))
            return false;
        if (!same)
            diff.otherContent.push_back({{}, "bytes", Value{}, Value{}});
        return true;
    }
    auto inA = a.places.begin();
    auto inB = b.places.begin();
    while (inA != a.places.end() || inB != b.places.end()) {
        bool fromA = inB == b.places.end() || (inA != a.places.end() && inA->first <= inB->first);
        bool fromB = inA == a.places.end() || (inB != b.places.end() && inB->first <= inA->first);
        comparePlace(diff, fromA ? &inA->second : nullptr, fromB ? &inB->second : nullptr,
                     diff.otherContent);
        if (fromA)
            ++inA;
        if (fromB)
            ++inB;
    }
    return true;
}
