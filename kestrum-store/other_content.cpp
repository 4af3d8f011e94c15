#include "other_content.h"

#include "host_files.h"
#include "store_format/store_format.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <pugixml.hpp>
#include <unordered_map>

// The hash lives on the stack, not on the heap.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace fmt = store_format;

namespace
{

void appendToken(std::string &out, std::string_view text)
{
    char size[24];
    std::to_chars_result written = std::to_chars(size, size + sizeof size - 1, text.size());
    *written.ptr++ = ':';
    out.append(size, written.ptr).append(text);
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

// An element's name and attributes, sorted by name.
void appendElementHead(std::string &out, pugi::xml_node element)
{
    out += 'E';
    appendToken(out, element.name());
    std::vector<std::pair<std::string_view, std::string_view>> attributes;
    for (pugi::xml_attribute attribute : element.attributes())
        attributes.emplace_back(attribute.name(), attribute.value());
    std::sort(attributes.begin(), attributes.end());
    for (const auto &[name, value] : attributes) {
        out += 'A';
        appendToken(out, name);
        appendToken(out, value);
    }
}

// An element's head, or the whole of any other node.
void appendNode(std::string &out, pugi::xml_node node)
{
    switch (node.type()) {
    case pugi::node_element:
        appendElementHead(out, node);
        return;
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

// A node and all it holds, such that two nodes give the same text exactly when they hold the
// same content: attribute order and layout do not count. Without recursion, however deep the
// content nests.
void appendCanonical(std::string &out, pugi::xml_node node)
{
    appendNode(out, node);
    if (node.type() != pugi::node_element)
        return;
    pugi::xml_node at = node.first_child();
    while (at) {
        appendNode(out, at);
        bool element = at.type() == pugi::node_element;
        if (element && at.first_child()) {
            at = at.first_child();
            continue;
        }
        if (element)
            out += ')';
        while (!at.next_sibling()) {
            at = at.parent();
            out += ')';
            if (at == node)
                return;
        }
        at = at.next_sibling();
    }
    out += ')';
}

// Sorts an element's attributes: those `known` are answered in `found`, at their index there;
// the others are added to the residual. Attributes mostly stand in the order the library
// writes them, so the next known name is tried first.
template <std::size_t count>
void sortAttributes(pugi::xml_node element, const char *const (&known)[count],
                    UnshownItems &residual, pugi::xml_attribute (&found)[count],
                    const char *of = "")
{
    std::size_t next = 0;
    for (pugi::xml_attribute attribute : element.attributes()) {
        const char *name = attribute.name();
        std::size_t index = next < count && std::strcmp(name, known[next]) == 0 ? next : count;
        for (std::size_t i = 0; index == count && i < count; ++i)
            if (std::strcmp(name, known[i]) == 0)
                index = i;
        if (index == count) {
            residual.items.emplace_back("attribute '" + std::string(name) + "'" + of,
                                        attribute.value());
            continue;
        }
        found[index] = attribute;
        next = index + 1;
    }
}

template <std::size_t count>
void addUnknownAttributes(pugi::xml_node element, const char *const (&known)[count],
                          UnshownItems &residual, const char *of = "")
{
    pugi::xml_attribute found[count];
    sortAttributes(element, known, residual, found, of);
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
    StoreFileOutline &out;
    std::unordered_map<std::string_view, pugi::xml_node> apisById;
    std::string_view fileBytes; // as read, before the parse
    bool tooDeep = false;
};

void record(Walk &walk, const std::string &key, OtherPlace place, UnshownItems residual)
{
    if (residual.empty())
        return;
    std::sort(residual.items.begin(), residual.items.end());
    UnshownAtPlace &entry = walk.out.places[key];
    if (entry.elements.empty())
        entry.place = std::move(place);
    entry.elements.push_back(std::move(residual));
}

bool isElementNamed(pugi::xml_node node, const char *name)
{
    return node.type() == pugi::node_element && std::string_view(node.name()) == name;
}

std::string moduleKey(std::string_view module)
{
    std::string key = "2";
    appendToken(key, module);
    return key;
}

// Where the type and the value stand among the data component's attributes.
constexpr std::size_t componentType = 1;
constexpr std::size_t componentValue = 2;
static_assert(std::string_view(fmt::componentAttributes[componentType]) == fmt::typeAttribute);
static_assert(std::string_view(fmt::componentAttributes[componentValue]) == fmt::valueAttribute);

// Data components nest at most 256 levels in a store the library loads.
constexpr std::size_t deepestComponent = 300;

void walkComponent(Walk &walk, pugi::xml_node element, std::string_view module,
                   std::vector<std::string_view> &path)
{
    if (path.size() > deepestComponent) {
        walk.tooDeep = true;
        return;
    }
    UnshownItems residual;
    pugi::xml_attribute found[std::size(fmt::componentAttributes)];
    sortAttributes(element, fmt::componentAttributes, residual, found);
    std::string_view type = found[componentType].value();
    pugi::xml_attribute value = found[componentValue];
    if (value && !fmt::hasValueType(type))
        residual.items.emplace_back("value", value.value());
    bool structure = type == fmt::structureType;
    for (pugi::xml_node child : element.children()) {
        if (!structure || !isElementNamed(child, fmt::componentElement)) {
            appendCanonical(residual.content, child);
            continue;
        }
        path.push_back(child.attribute(fmt::nameAttribute).value());
        walkComponent(walk, child, module, path);
        path.pop_back();
    }
    if (residual.empty())
        return;
    std::string key = moduleKey(module) + "c";
    for (std::string_view name : path)
        appendToken(key, name);
    record(walk, key,
           {OtherPlaceKind::component, {}, std::string(module), {path.begin(), path.end()}},
           std::move(residual));
}

PublishedApi referredApi(const Walk &walk, pugi::xml_node reference)
{
    std::string_view id = reference.attribute(fmt::refAttribute).value();
    auto target = walk.apisById.find(id);
    return target != walk.apisById.end() ? apiIdentity(target->second)
                                         : PublishedApi{std::string(id), "", 0, 0};
}

void walkReference(Walk &walk, pugi::xml_node element, std::string_view module)
{
    UnshownItems residual;
    addUnknownAttributes(element, fmt::referenceAttributes, residual);
    for (pugi::xml_node child : element.children())
        appendCanonical(residual.content, child);
    if (residual.empty())
        return;
    PublishedApi api = referredApi(walk, element);
    record(walk, moduleKey(module) + "r" + apiKey(api),
           {OtherPlaceKind::reference, api, std::string(module), {}}, std::move(residual));
}

// The node that follows the element and all it holds in the file, if any.
pugi::xml_node nodeAfter(pugi::xml_node element)
{
    for (pugi::xml_node at = element; at; at = at.parent())
        if (at.next_sibling())
            return at.next_sibling();
    return {};
}

// The bytes of the module's element as they stand in the file, up to the node after it, and the
// Published APIs its references name (an id names another one in another file). Two modules
// alike byte for byte hold the same content; two laid out differently are compared through the
// library.
ModuleDigest digestOf(const Walk &walk, pugi::xml_node element)
{
    std::string_view file = walk.fileBytes;
    auto start = static_cast<std::size_t>(element.offset_debug());
    pugi::xml_node after = nodeAfter(element);
    std::size_t end = after ? static_cast<std::size_t>(after.offset_debug()) : file.size();
    if (element.offset_debug() < 0 || start > end || end > file.size())
        return {};
    XXH3_state_t state;
    XXH3_128bits_reset(&state);
    XXH3_128bits_update(&state, file.data() + start, end - start);
    for (pugi::xml_node reference : element.children(fmt::referenceElement)) {
        std::string key = apiKey(referredApi(walk, reference));
        XXH3_128bits_update(&state, key.data(), key.size());
    }
    XXH128_hash_t hash = XXH3_128bits_digest(&state);
    return {hash.high64, hash.low64, true};
}

void walkModule(Walk &walk, pugi::xml_node element)
{
    std::string_view module = element.attribute(fmt::nameAttribute).value();
    UnshownItems residual;
    addUnknownAttributes(element, fmt::moduleAttributes, residual);
    for (pugi::xml_node child : element.children()) {
        if (isElementNamed(child, fmt::referenceElement)) {
            walkReference(walk, child, module);
        } else if (isElementNamed(child, fmt::componentElement)) {
            std::vector<std::string_view> path = {child.attribute(fmt::nameAttribute).value()};
            walkComponent(walk, child, module, path);
        } else {
            appendCanonical(residual.content, child);
        }
    }
    record(walk, moduleKey(module), {OtherPlaceKind::module, {}, std::string(module), {}},
           std::move(residual));
    ModuleDigest digest = digestOf(walk, element);
    if (digest.known)
        walk.out.modules.emplace(std::string(module), digest);
}

std::string versionState(pugi::xml_attribute attribute)
{
    return attribute ? std::to_string(versionNumber(attribute)) : "not set";
}

// A Published API's version numbers are always recorded: absent means "not set", which the
// library reads as 0.
void walkApi(Walk &walk, pugi::xml_node element)
{
    UnshownItems residual;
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
void walkRoot(Walk &walk, pugi::xml_node root, UnshownItems &store)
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

// False when the document is not in the store format, or nests its components deeper than any
// store the library loads.
bool walkDocument(const pugi::xml_document &document, std::string_view bytes, StoreFileOutline &out)
{
    pugi::xml_node root = document.document_element();
    if (!isElementNamed(root, fmt::storeElement))
        return false;
    Walk walk{out, {}, bytes};
    indexApis(walk, root);
    UnshownItems store;
    std::string outside;
    for (pugi::xml_node child : document.children())
        if (child == root)
            walkRoot(walk, root, store);
        else
            appendCanonical(outside, child);
    if (!outside.empty())
        appendToken(store.content.insert(0, "O"), outside);
    record(walk, "0", {}, std::move(store));
    return !walk.tooDeep;
}

// The parse of the library, but for the checks it makes on top.
constexpr unsigned parseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol |
                                  pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration |
                                  pugi::parse_doctype;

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

void compareElements(const OtherPlace &place, const UnshownItems &a, const UnshownItems &b,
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

void comparePlace(const StoreDiff &diff, const UnshownAtPlace *a, const UnshownAtPlace *b,
                  std::vector<OtherContentChange> &changes)
{
    std::vector<UnshownItems> inA = a != nullptr ? a->elements : std::vector<UnshownItems>{};
    std::vector<UnshownItems> inB = b != nullptr ? b->elements : std::vector<UnshownItems>{};
    std::sort(inA.begin(), inA.end());
    std::sort(inB.begin(), inB.end());
    const OtherPlace &place = a != nullptr ? a->place : b->place;
    if (inA == inB || addedOrRemoved(diff, place))
        return;
    std::size_t count = std::max(inA.size(), inB.size());
    inA.resize(count);
    inB.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        compareElements(place, inA[i], inB[i], changes);
}

} // namespace

namespace
{

bool readOutline(const std::string &path, StoreFileOutline &outline, std::string &error)
{
    std::string bytes;
    std::error_code unknownSize;
    std::uintmax_t size = std::filesystem::file_size(path, unknownSize);
    if (!unknownSize)
        bytes.reserve(static_cast<std::size_t>(size));
    if (!readFileBytes(path, bytes, error))
        return false;
    outline.fingerprint = fingerprintOf(bytes.data(), bytes.size());
    // Parsed from a copy: the module digests read the bytes as they stand in the file.
    pugi::xml_document document;
    pugi::xml_parse_result parsed =
        document.load_buffer(bytes.data(), bytes.size(), parseOptions, pugi::encoding_utf8);
    if (parsed.status == pugi::status_out_of_memory) {
        error = "out of memory";
        return false;
    }
    outline.storeFormat = parsed && walkDocument(document, bytes, outline);
    if (!outline.storeFormat) {
        outline.places.clear();
        outline.modules.clear();
    }
    return true;
}

} // namespace

bool readStoreFileOutline(const std::string &path, StoreFileOutline &outline, std::string &error)
{
    // A store near the library's size limit may not fit a 32-bit process twice over.
    try {
        return readOutline(path, outline, error);
    } catch (const std::bad_alloc &) {
        outline = StoreFileOutline{};
        error = "out of memory";
        return false;
    }
}

bool sameModuleInBoth(const StoreFileOutline &a, const StoreFileOutline &b, const std::string &name)
{
    auto inA = a.modules.find(name);
    auto inB = b.modules.find(name);
    return inA != a.modules.end() && inB != b.modules.end() && inA->second == inB->second;
}

void diffOtherContent(const StoreFileOutline &a, const StoreFileOutline &b, StoreDiff &diff)
{
    if (!a.storeFormat || !b.storeFormat) {
        // Only the bytes can tell; what the library shows already differs, or they say it.
        if (countDifferences(diff) == 0 && !(a.fingerprint == b.fingerprint))
            diff.otherContent.push_back({{}, "bytes", Value{}, Value{}});
        return;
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
}

bool diffOtherContent(const std::string &pathA, const std::string &pathB, StoreDiff &diff,
                      std::string &error, char &failedSide)
{
    StoreFileOutline a;
    StoreFileOutline b;
    failedSide = 'a';
    if (!readStoreFileOutline(pathA, a, error))
        return false;
    failedSide = 'b';
    if (!readStoreFileOutline(pathB, b, error))
        return false;
    diffOtherContent(a, b, diff);
    return true;
}
