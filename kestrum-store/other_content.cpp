#include "other_content.h"

#include "host_files.h"
#include "store_format/store_format.h"

#include <algorithm>
#include <charconv>
#include <cstring>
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

// A run of text as the library keeps it: text made only of blanks, tabs and line breaks is
// layout, and the load drops it, but a CDATA section is kept whatever it holds; a carriage
// return reads as a line feed. Text and CDATA side by side are one text.
void appendTextRun(std::string &out, pugi::xml_node first, pugi::xml_node &last)
{
    std::string text;
    bool kept = false;
    for (pugi::xml_node at = first;
         at && (at.type() == pugi::node_pcdata || at.type() == pugi::node_cdata);
         at = at.next_sibling()) {
        last = at;
        std::string_view value = at.value();
        bool layout = at.type() == pugi::node_pcdata &&
                      value.find_first_not_of(" \t\r\n") == std::string_view::npos;
        if (layout)
            continue;
        kept = true;
        text.append(value);
    }
    if (!kept)
        return;
    std::replace(text.begin(), text.end(), '\r', '\n');
    out += 'T';
    appendToken(out, text);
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

// An element's head, or the whole of any other node; `node` becomes the last node taken.
void appendNode(std::string &out, pugi::xml_node &node)
{
    switch (node.type()) {
    case pugi::node_element:
        appendElementHead(out, node);
        return;
    case pugi::node_pcdata:
    case pugi::node_cdata:
        appendTextRun(out, node, node);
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
    default: // the declaration is read apart (addDeclaration)
        return;
    }
}

// A node and all it holds, such that two nodes give the same text exactly when they hold the
// same content: attribute order and layout do not count. Without recursion, however deep the
// content nests. `node` becomes the last sibling taken (a run of text is taken whole).
void appendCanonical(std::string &out, pugi::xml_node &node)
{
    appendNode(out, node);
    if (node.type() != pugi::node_element)
        return;
    pugi::xml_node top = node;
    pugi::xml_node at = top.first_child();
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
            if (at == top)
                return;
        }
        at = at.next_sibling();
    }
    out += ')';
}

// The children of `element` that `known` does not take, in order, in canonical form.
template <typename Known> void appendOthers(std::string &out, pugi::xml_node element, Known known)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        if (!known(child))
            appendCanonical(out, child);
}

bool sameName(const char *a, const char *b)
{
    return a[0] == b[0] && std::strcmp(a, b) == 0;
}

// The index of `name` in `known`, or `count`. Attributes mostly stand in the order the library
// writes them, so the names from `next` on are tried first.
template <std::size_t count>
std::size_t indexOfName(const char *name, const char *const (&known)[count], std::size_t next)
{
    for (std::size_t i = next; i < count; ++i)
        if (sameName(name, known[i]))
            return i;
    for (std::size_t i = 0; i < next && i < count; ++i)
        if (sameName(name, known[i]))
            return i;
    return count;
}

// Sorts an element's attributes: those `known` are answered in `found`, at their index there;
// the others are added to `items`.
template <std::size_t count>
void sortAttributes(pugi::xml_node element, const char *const (&known)[count], UnshownItems &items,
                    pugi::xml_attribute (&found)[count], const char *of = "")
{
    std::size_t next = 0;
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        const char *name = attribute.name();
        std::size_t index = indexOfName(name, known, next);
        if (index == count) {
            items.items.emplace_back("attribute '" + std::string(name) + "'" + of,
                                     attribute.value());
            continue;
        }
        found[index] = attribute;
        next = index + 1;
    }
}

template <std::size_t count>
void addUnknownAttributes(pugi::xml_node element, const char *const (&known)[count],
                          UnshownItems &items, const char *of = "")
{
    pugi::xml_attribute found[count];
    sortAttributes(element, known, items, found, of);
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

bool isElementNamed(pugi::xml_node node, const char *name)
{
    return node.type() == pugi::node_element && sameName(node.name(), name);
}

std::string versionState(pugi::xml_attribute attribute)
{
    return attribute ? std::to_string(versionNumber(attribute)) : "not set";
}

// What the library does not show of a Published API. Its version numbers are always told:
// absent means "not set", which the library reads as 0.
UnshownItems unshownOfApi(pugi::xml_node element)
{
    UnshownItems items;
    addUnknownAttributes(element, fmt::apiAttributes, items);
    items.items.emplace_back("major version",
                             versionState(element.attribute(fmt::majorVersionAttribute)));
    items.items.emplace_back("minor version",
                             versionState(element.attribute(fmt::minorVersionAttribute)));
    appendOthers(items.content, element, [](pugi::xml_node) { return false; });
    std::sort(items.items.begin(), items.items.end());
    return items;
}

// A Published API with both version numbers and nothing else unshown.
bool isPlain(const UnshownItems &items)
{
    return items.items.size() == 2 && items.content.empty() && items.items[0].second != "not set" &&
           items.items[1].second != "not set";
}

// One line for what a reference's Published API holds unshown.
std::string unshownText(const UnshownItems &items)
{
    std::string text;
    for (const auto &[what, value] : items.items)
        text.append(text.empty() ? "" : "; ").append(what).append(" ").append(value);
    if (!items.content.empty())
        text.append("; other content");
    return text;
}

struct ReferredApi {
    PublishedApi identity;
    XXH128_hash_t signature{}; // of the identity and the unshown content, without the id
    std::size_t referred = UnshownReference::nothingReferred; // in the outline's referredTexts
};

// Where a module's element stands in the file, and a hash of the Published APIs its references
// name: what its digest is made of once the file's bytes are at hand again.
struct ModuleSpan {
    std::string name;
    std::size_t start = 0;
    std::size_t end = 0;
    XXH128_hash_t referred{};
};

struct Walk {
    StoreFileOutline &out;
    std::unordered_map<std::string_view, ReferredApi> apisById;
    std::size_t fileSize = 0;
    std::vector<ModuleSpan> spans;
    bool tooDeep = false;
};

// Where the name, the type and the value stand among the data component's attributes.
constexpr std::size_t componentName = 0;
constexpr std::size_t componentType = 1;
constexpr std::size_t componentValue = 2;
static_assert(std::string_view(fmt::componentAttributes[componentName]) == fmt::nameAttribute);
static_assert(std::string_view(fmt::componentAttributes[componentType]) == fmt::typeAttribute);
static_assert(std::string_view(fmt::componentAttributes[componentValue]) == fmt::valueAttribute);

// Data components nest at most 256 levels in a store the library loads.
constexpr int deepestComponent = 300;

void sortByName(std::vector<UnshownComponent> &components)
{
    std::sort(components.begin(), components.end(),
              [](const auto &x, const auto &y) { return x.name < y.name; });
}

// Fills `node`; false when neither the component nor any it holds keeps unshown content.
bool walkComponent(Walk &walk, pugi::xml_node element, UnshownComponent &node, int level)
{
    if (level > deepestComponent) {
        walk.tooDeep = true;
        return false;
    }
    pugi::xml_attribute found[std::size(fmt::componentAttributes)];
    sortAttributes(element, fmt::componentAttributes, node.own, found);
    std::string_view type = found[componentType].value();
    pugi::xml_attribute value = found[componentValue];
    if (value && !fmt::hasValueType(type))
        node.own.items.emplace_back("value", value.value());
    std::sort(node.own.items.begin(), node.own.items.end());
    bool structure = type == fmt::structureType;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (!structure || !isElementNamed(child, fmt::componentElement)) {
            appendCanonical(node.own.content, child);
            continue;
        }
        UnshownComponent inner;
        if (walkComponent(walk, child, inner, level + 1))
            node.children.push_back(std::move(inner));
    }
    if (node.own.empty() && node.children.empty())
        return false;
    node.name = found[componentName].value();
    sortByName(node.children);
    return true;
}

const ReferredApi *referredApi(const Walk &walk, pugi::xml_node reference)
{
    auto target = walk.apisById.find(reference.attribute(fmt::refAttribute).value());
    return target != walk.apisById.end() ? &target->second : nullptr;
}

void walkReference(Walk &walk, pugi::xml_node element, UnshownModule &module)
{
    UnshownReference reference;
    addUnknownAttributes(element, fmt::referenceAttributes, reference.own);
    appendOthers(reference.own.content, element, [](pugi::xml_node) { return false; });
    const ReferredApi *referred = referredApi(walk, element);
    if (referred != nullptr)
        reference.referred = referred->referred;
    if (reference.own.empty() && reference.referred == UnshownReference::nothingReferred)
        return;
    std::sort(reference.own.items.begin(), reference.own.items.end());
    PublishedApi api = referred != nullptr
                           ? referred->identity
                           : PublishedApi{element.attribute(fmt::refAttribute).value(), "", 0, 0};
    auto &entry = module.references[apiKey(api)];
    entry.first = api;
    entry.second.push_back(std::move(reference));
}

// The node that follows the element and all it holds in the file, if any.
pugi::xml_node nodeAfter(pugi::xml_node element)
{
    for (pugi::xml_node at = element; at; at = at.parent())
        if (at.next_sibling())
            return at.next_sibling();
    return {};
}

// The module's element as it stands in the file, up to the node after it, and all that the
// Published APIs its references name hold (an id names another one in another file). Two
// modules alike byte for byte hold the same content; two laid out differently are compared
// through the library. The parse rewrites the bytes it reads, so the digest is taken once they
// have been read again.
void addSpan(Walk &walk, pugi::xml_node element, std::string name)
{
    auto start = static_cast<std::size_t>(element.offset_debug());
    pugi::xml_node after = nodeAfter(element);
    std::size_t end = after ? static_cast<std::size_t>(after.offset_debug()) : walk.fileSize;
    if (element.offset_debug() < 0 || start > end || end > walk.fileSize)
        return;
    XXH3_state_t state;
    XXH3_128bits_reset(&state);
    for (pugi::xml_node reference : element.children(fmt::referenceElement)) {
        const ReferredApi *referred = referredApi(walk, reference);
        if (referred != nullptr)
            XXH3_128bits_update(&state, &referred->signature, sizeof referred->signature);
        else
            XXH3_128bits_update(&state, "?", 1);
    }
    walk.spans.push_back({std::move(name), start, end, XXH3_128bits_digest(&state)});
}

// The digests of the modules' spans, taken as the file's bytes pass by a piece at a time (the
// spans stand in the order of the file and do not overlap).
struct SpanDigests {
    const std::vector<ModuleSpan> &spans;
    std::unordered_map<std::string, ModuleDigest> &digests;
    std::size_t next = 0;   // the span being read, or the next one
    std::size_t offset = 0; // of the piece in the file
    bool started = false;
    XXH3_state_t state{};
};

void takePiece(SpanDigests &taking, const char *piece, std::size_t size)
{
    std::size_t pieceEnd = taking.offset + size;
    while (taking.next < taking.spans.size() && taking.spans[taking.next].start < pieceEnd) {
        const ModuleSpan &span = taking.spans[taking.next];
        if (!taking.started) {
            XXH3_128bits_reset(&taking.state);
            taking.started = true;
        }
        std::size_t from = std::max(span.start, taking.offset);
        std::size_t to = std::min(span.end, pieceEnd);
        XXH3_128bits_update(&taking.state, piece + (from - taking.offset), to - from);
        if (span.end > pieceEnd)
            break;
        XXH3_128bits_update(&taking.state, &span.referred, sizeof span.referred);
        XXH128_hash_t hash = XXH3_128bits_digest(&taking.state);
        taking.digests.emplace(span.name, ModuleDigest{hash.high64, hash.low64, true});
        taking.started = false;
        ++taking.next;
    }
    taking.offset = pieceEnd;
}

void walkModule(Walk &walk, pugi::xml_node element)
{
    std::string name = element.attribute(fmt::nameAttribute).value();
    UnshownModule module;
    addUnknownAttributes(element, fmt::moduleAttributes, module.own);
    std::sort(module.own.items.begin(), module.own.items.end());
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (isElementNamed(child, fmt::referenceElement)) {
            walkReference(walk, child, module);
        } else if (isElementNamed(child, fmt::componentElement)) {
            UnshownComponent component;
            if (walkComponent(walk, child, component, 1))
                module.components.push_back(std::move(component));
        } else {
            appendCanonical(module.own.content, child);
        }
    }
    sortByName(module.components);
    addSpan(walk, element, name);
    if (!module.own.empty() || !module.references.empty() || !module.components.empty())
        walk.out.modules.emplace(std::move(name), std::move(module));
}

void walkApi(Walk &walk, pugi::xml_node element)
{
    PublishedApi api = apiIdentity(element);
    UnshownApis &entry = walk.out.apis[apiKey(api)];
    entry.api = api;
    entry.elements.push_back(unshownOfApi(element));
}

constexpr const char *noAttributes[] = {""};

// The root's own content and that of its two collections, each in a part of its own.
void walkRoot(Walk &walk, pugi::xml_node root, UnshownItems &store)
{
    addUnknownAttributes(root, fmt::storeAttributes, store);
    std::string apis;
    std::string modules;
    std::string own;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        if (isElementNamed(child, fmt::apisElement)) {
            addUnknownAttributes(child, noAttributes, store, " of PublishedAPIs");
            for (pugi::xml_node item = child.first_child(); item; item = item.next_sibling())
                if (isElementNamed(item, fmt::apiElement))
                    walkApi(walk, item);
                else
                    appendCanonical(apis, item);
        } else if (isElementNamed(child, fmt::modulesElement)) {
            addUnknownAttributes(child, noAttributes, store, " of SoftwareModules");
            for (pugi::xml_node item = child.first_child(); item; item = item.next_sibling())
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

// The library writes the declaration back as it was read: its version, the name of its
// encoding as written, and standalone are content. A file without one is saved with
// <?xml version="1.0"?>, which is what its absence reads as.
void addDeclaration(pugi::xml_node declaration, UnshownItems &store)
{
    if (!declaration) {
        store.items.emplace_back("XML declaration version", "1.0");
        return;
    }
    for (pugi::xml_attribute attribute : declaration.attributes())
        store.items.emplace_back("XML declaration " + std::string(attribute.name()),
                                 attribute.value());
}

XXH128_hash_t signatureOf(const PublishedApi &api, const UnshownItems &unshown)
{
    std::string signature = apiKey(api);
    for (const auto &[what, value] : unshown.items) {
        appendToken(signature, what);
        appendToken(signature, value);
    }
    appendToken(signature, unshown.content);
    return XXH3_128bits(signature.data(), signature.size());
}

// Sorts the texts and keeps each once; the Published APIs then name their text's new place.
void sortReferredTexts(Walk &walk)
{
    std::vector<std::string> &texts = walk.out.referredTexts;
    std::vector<std::size_t> order(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&texts](std::size_t x, std::size_t y) { return texts[x] < texts[y]; });
    std::vector<std::string> sorted;
    std::vector<std::size_t> placeOf(texts.size());
    for (std::size_t index : order) {
        if (sorted.empty() || sorted.back() != texts[index])
            sorted.push_back(std::move(texts[index]));
        placeOf[index] = sorted.size() - 1;
    }
    texts = std::move(sorted);
    for (auto &[id, referred] : walk.apisById)
        if (referred.referred != UnshownReference::nothingReferred)
            referred.referred = placeOf[referred.referred];
}

// Each Published API by its id, with what a reference to it tells; its unshown content is made
// into a line once here, not once for each reference that names it.
void indexApis(Walk &walk, pugi::xml_node root)
{
    for (pugi::xml_node collection : root.children(fmt::apisElement))
        for (pugi::xml_node element : collection.children(fmt::apiElement)) {
            UnshownItems unshown = unshownOfApi(element);
            ReferredApi referred{apiIdentity(element), {}, UnshownReference::nothingReferred};
            referred.signature = signatureOf(referred.identity, unshown);
            if (!isPlain(unshown)) {
                referred.referred = walk.out.referredTexts.size();
                walk.out.referredTexts.push_back(unshownText(unshown));
            }
            walk.apisById.emplace(element.attribute(fmt::idAttribute).value(), referred);
        }
    sortReferredTexts(walk);
}

// False when the document is not in the store format, or nests its components deeper than any
// store the library loads.
bool walkDocument(const pugi::xml_document &document, std::size_t fileSize, StoreFileOutline &out,
                  std::vector<ModuleSpan> &spans)
{
    pugi::xml_node root = document.document_element();
    if (!isElementNamed(root, fmt::storeElement))
        return false;
    Walk walk{out, {}, fileSize, {}};
    indexApis(walk, root);
    std::string outside;
    pugi::xml_node declaration;
    for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling())
        if (child == root)
            walkRoot(walk, root, out.store);
        else if (child.type() == pugi::node_declaration)
            declaration = child;
        else
            appendCanonical(outside, child);
    addDeclaration(declaration, out.store);
    std::sort(out.store.items.begin(), out.store.items.end());
    if (!outside.empty())
        appendToken(out.store.content.insert(0, "O"), outside);
    spans = std::move(walk.spans);
    return !walk.tooDeep;
}

// The parse of the library, but for the checks it makes on top.
constexpr unsigned parseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol |
                                  pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration |
                                  pugi::parse_doctype;

// The paths of the data components a module change adds or removes, as a tree of names.
struct PathTree {
    bool ends = false;
    std::map<std::string, PathTree> children;
};

// What `diff` already tells as added or removed, found without a scan for each place.
struct AddedOrRemoved {
    std::unordered_map<std::string, int> apis; // by key: how many entries
    std::unordered_map<std::string, const ModuleChange *> changedModules;
    std::unordered_map<std::string, bool> wholeModules;
};

AddedOrRemoved indexOf(const StoreDiff &diff)
{
    AddedOrRemoved index;
    for (const auto *list : {&diff.publishedApisAdded, &diff.publishedApisRemoved})
        for (const PublishedApi &api : *list)
            ++index.apis[apiKey(api)];
    for (const auto *list : {&diff.modulesAdded, &diff.modulesRemoved})
        for (const std::string &name : *list)
            index.wholeModules[name] = true;
    for (const ModuleChange &change : diff.modulesChanged)
        index.changedModules[change.name] = &change;
    return index;
}

PathTree pathTreeOf(const ModuleChange *change)
{
    PathTree tree;
    if (change == nullptr)
        return tree;
    for (const auto *list : {&change->componentsAdded, &change->componentsRemoved})
        for (const ComponentEntry &entry : *list) {
            PathTree *at = &tree;
            for (const std::string &name : entry.path)
                at = &at->children[name];
            at->ends = true;
        }
    return tree;
}

bool referenceAddedOrRemoved(const ModuleChange *change, const PublishedApi &api)
{
    if (change == nullptr)
        return false;
    for (const auto *list : {&change->referencesAdded, &change->referencesRemoved})
        for (const PublishedApi &listed : *list)
            if (samePublishedApi(listed, api))
                return true;
    return false;
}

// Calls `both` for each key of two lists sorted by `keyOf`, with null for the side that lacks
// it.
template <typename Entries, typename KeyOf, typename Both>
void mergeSorted(const Entries &a, const Entries &b, KeyOf keyOf, Both both)
{
    auto inA = a.begin();
    auto inB = b.begin();
    while (inA != a.end() || inB != b.end()) {
        bool fromA = inB == b.end() || (inA != a.end() && keyOf(*inA) <= keyOf(*inB));
        bool fromB = inA == a.end() || (inB != b.end() && keyOf(*inB) <= keyOf(*inA));
        both(fromA ? keyOf(*inA) : keyOf(*inB), fromA ? &*inA : nullptr, fromB ? &*inB : nullptr);
        if (fromA)
            ++inA;
        if (fromB)
            ++inB;
    }
}

const auto firstOf = [](const auto &entry) -> const auto &
{
    return entry.first;
};

// Calls `both` for each name of two maps, with null for the side that lacks it.
template <typename Map, typename Both> void mergeByName(const Map &a, const Map &b, Both both)
{
    mergeSorted(a, b, firstOf, [&both](const std::string &name, const auto *inA, const auto *inB) {
        both(name, inA != nullptr ? &inA->second : nullptr,
             inB != nullptr ? &inB->second : nullptr);
    });
}

void compareItems(const OtherPlace &place, const UnshownItems &a, const UnshownItems &b,
                  std::vector<OtherContentChange> &changes)
{
    using Item = std::pair<std::string, std::string>;
    mergeSorted(
        a.items, b.items, firstOf, [&](const std::string &what, const Item *inA, const Item *inB) {
            if (inA != nullptr && inB != nullptr && inA->second == inB->second)
                return;
            changes.push_back({place, what, inA != nullptr ? textValue(inA->second) : Value{},
                               inB != nullptr ? textValue(inB->second) : Value{}});
        });
    if (a.content != b.content)
        changes.push_back({place, "", Value{}, Value{}});
}

// Elements of one identity, paired in a sorted order.
void compareElements(const OtherPlace &place, std::vector<UnshownItems> a,
                     std::vector<UnshownItems> b, std::vector<OtherContentChange> &changes)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a == b)
        return;
    std::size_t count = std::max(a.size(), b.size());
    a.resize(count);
    b.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        compareItems(place, a[i], b[i], changes);
}

// The texts of the Published APIs that references name, in A and in B, and which text of B
// each of A's is.
struct ReferredTexts {
    const std::vector<std::string> &a;
    const std::vector<std::string> &b;
    std::vector<std::size_t> aInB;
};

constexpr std::size_t nothingReferred = UnshownReference::nothingReferred;

// Both lists are sorted and hold each text once.
ReferredTexts matchReferredTexts(const StoreFileOutline &a, const StoreFileOutline &b)
{
    ReferredTexts texts{a.referredTexts, b.referredTexts, {}};
    texts.aInB.assign(texts.a.size(), nothingReferred);
    std::size_t inB = 0;
    for (std::size_t inA = 0; inA < texts.a.size(); ++inA) {
        while (inB < texts.b.size() && texts.b[inB] < texts.a[inA])
            ++inB;
        if (inB < texts.b.size() && texts.b[inB] == texts.a[inA])
            texts.aInB[inA] = inB;
    }
    return texts;
}

bool sameReferred(const ReferredTexts &texts, std::size_t inA, std::size_t inB)
{
    if (inA == nothingReferred || inB == nothingReferred)
        return inA == inB;
    return texts.aInB[inA] == inB;
}

Value referredValue(const std::vector<std::string> &texts, std::size_t index)
{
    return index == nothingReferred ? Value{} : textValue(texts[index]);
}

// The order of references by what they tell, their Published API's text first, as their items
// sort when that text stands among them: "Published API referred to" comes before the names
// of unknown attributes ("attribute '...'"). Within one file, a text's index orders it.
bool referenceBefore(const UnshownReference &x, const UnshownReference &y)
{
    bool xRefers = x.referred != nothingReferred;
    bool yRefers = y.referred != nothingReferred;
    if (xRefers && yRefers && x.referred != y.referred)
        return x.referred < y.referred;
    if (xRefers && !yRefers)
        return !y.own.items.empty();
    if (!xRefers && yRefers)
        return x.own.items.empty();
    return x.own < y.own;
}

// References to Published APIs of one identity, paired in that order.
void compareReferences(const OtherPlace &place, std::vector<UnshownReference> a,
                       std::vector<UnshownReference> b, const ReferredTexts &texts,
                       std::vector<OtherContentChange> &changes)
{
    std::sort(a.begin(), a.end(), referenceBefore);
    std::sort(b.begin(), b.end(), referenceBefore);
    std::size_t count = std::max(a.size(), b.size());
    a.resize(count);
    b.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!sameReferred(texts, a[i].referred, b[i].referred))
            changes.push_back({place, "Published API referred to",
                               referredValue(texts.a, a[i].referred),
                               referredValue(texts.b, b[i].referred)});
        compareItems(place, a[i].own, b[i].own, changes);
    }
}

const UnshownComponent noComponent{};

void compareComponents(const std::vector<UnshownComponent> &a,
                       const std::vector<UnshownComponent> &b, const PathTree &told,
                       OtherPlace &place, std::vector<OtherContentChange> &changes)
{
    mergeSorted(
        a, b,
        [](const UnshownComponent &component) -> const std::string & { return component.name; },
        [&](const std::string &name, const UnshownComponent *inA, const UnshownComponent *inB) {
            auto sub = told.children.find(name);
            static const PathTree none;
            const PathTree &below = sub != told.children.end() ? sub->second : none;
            if (below.ends)
                return;
            place.path.push_back(name);
            const UnshownComponent &x = inA != nullptr ? *inA : noComponent;
            const UnshownComponent &y = inB != nullptr ? *inB : noComponent;
            compareItems(place, x.own, y.own, changes);
            compareComponents(x.children, y.children, below, place, changes);
            place.path.pop_back();
        });
}

void compareModule(const std::string &name, const UnshownModule &a, const UnshownModule &b,
                   const AddedOrRemoved &told, const ReferredTexts &texts,
                   std::vector<OtherContentChange> &changes)
{
    if (told.wholeModules.contains(name))
        return;
    auto changed = told.changedModules.find(name);
    const ModuleChange *change = changed != told.changedModules.end() ? changed->second : nullptr;
    compareItems({OtherPlaceKind::module, {}, name, {}}, a.own, b.own, changes);
    mergeByName(
        a.references, b.references, [&](const std::string &, const auto *inA, const auto *inB) {
            const PublishedApi &api = inA != nullptr ? inA->first : inB->first;
            if (referenceAddedOrRemoved(change, api))
                return;
            compareReferences({OtherPlaceKind::reference, api, name, {}},
                              inA != nullptr ? inA->second : std::vector<UnshownReference>{},
                              inB != nullptr ? inB->second : std::vector<UnshownReference>{}, texts,
                              changes);
        });
    OtherPlace place{OtherPlaceKind::component, {}, name, {}};
    compareComponents(a.components, b.components, pathTreeOf(change), place, changes);
}

const UnshownModule noModule{};

// Parses the bytes read in place, then reads the file again, a piece at a time, for the module
// digests: the bytes as they stand in the file, which the parse has rewritten. A file that
// changed in between gives digests of other bytes than those parsed; its fingerprint then
// differs from the one taken here, and the comparison that used them fails.
bool readOutline(const std::string &path, StoreFileOutline &outline, std::string &error,
                 std::string &bytes)
{
    if (!readFingerprintedFile(path, bytes, outline.fingerprint, error))
        return false;
    std::vector<ModuleSpan> spans;
    {
        pugi::xml_document document;
        pugi::xml_parse_result parsed = document.load_buffer_inplace(
            bytes.data(), bytes.size(), parseOptions, pugi::encoding_utf8);
        if (parsed.status == pugi::status_out_of_memory) {
            error = "out of memory";
            return false;
        }
        outline.storeFormat = parsed && walkDocument(document, bytes.size(), outline, spans);
    }
    if (!outline.storeFormat) {
        FileFingerprint fingerprint = outline.fingerprint;
        outline = StoreFileOutline{};
        outline.fingerprint = fingerprint;
        return true;
    }
    outline.digests.reserve(spans.size());
    SpanDigests taking{spans, outline.digests, 0, 0, false, {}};
    return readFileInChunks(
        path, [&taking](const char *piece, std::size_t size) { takePiece(taking, piece, size); },
        error);
}

} // namespace

bool readStoreFileOutline(const std::string &path, StoreFileOutline &outline, std::string &error,
                          std::string &memory)
{
    // A store near the library's size limit may not fit a 32-bit process twice over.
    try {
        return readOutline(path, outline, error, memory);
    } catch (const std::bad_alloc &) {
        outline = StoreFileOutline{};
        error = "out of memory";
        return false;
    }
}

bool sameModuleInBoth(const StoreFileOutline &a, const StoreFileOutline &b, const std::string &name)
{
    auto inA = a.digests.find(name);
    auto inB = b.digests.find(name);
    return inA != a.digests.end() && inB != b.digests.end() && inA->second == inB->second;
}

void diffOtherContent(const StoreFileOutline &a, const StoreFileOutline &b, StoreDiff &diff)
{
    if (!a.storeFormat || !b.storeFormat) {
        // Only the bytes can tell; what the library shows already differs, or they say it.
        if (countDifferences(diff) == 0 && !(a.fingerprint == b.fingerprint))
            diff.otherContent.push_back({{}, "bytes", Value{}, Value{}});
        return;
    }
    std::vector<OtherContentChange> &changes = diff.otherContent;
    AddedOrRemoved told = indexOf(diff);
    compareItems({}, a.store, b.store, changes);
    mergeByName(
        a.apis, b.apis,
        [&](const std::string &key, const UnshownApis *inA, const UnshownApis *inB) {
            if (told.apis.contains(key))
                return;
            compareElements(
                {OtherPlaceKind::publishedApi, inA != nullptr ? inA->api : inB->api, {}, {}},
                inA != nullptr ? inA->elements : std::vector<UnshownItems>{},
                inB != nullptr ? inB->elements : std::vector<UnshownItems>{}, changes);
        });
    ReferredTexts texts = matchReferredTexts(a, b);
    mergeByName(a.modules, b.modules,
                [&](const std::string &name, const UnshownModule *inA, const UnshownModule *inB) {
                    compareModule(name, inA != nullptr ? *inA : noModule,
                                  inB != nullptr ? *inB : noModule, told, texts, changes);
                });
}

bool diffOtherContent(const std::string &pathA, const std::string &pathB, StoreDiff &diff,
                      std::string &error, char &failedSide)
{
    StoreFileOutline a;
    StoreFileOutline b;
    std::string memory;
    failedSide = 'a';
    if (!readStoreFileOutline(pathA, a, error, memory))
        return false;
    failedSide = 'b';
    if (!readStoreFileOutline(pathB, b, error, memory))
        return false;
    diffOtherContent(a, b, diff);
    return true;
}
