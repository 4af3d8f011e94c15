/*
 * Loads a store file into a pugixml document and checks it before anything uses it. loadStore
 * indexes the lines, hands the buffer to content.sourceBytes and parses it in place. checkStore
 * then walks the document level, the single APIs and modules containers, every Published API, and
 * every module with its references and nested components, filling apisById and modulesByName as it
 * goes. Text is normalized afterwards, so that a later save gives the same bytes. Each check stops
 * at the first problem and records a status, a message and a byte offset in the LoadFailure;
 * placeFailure turns that offset into a line and column.
 */
#include "store_load.h"

#include "error_text.h"
#include "line_index.h"
#include "number_text.h"
#include "store_schema.h"
#include "store_xml.h"
#include "utf8_text.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace config_server
{

namespace
{

// State shared by every check: the content it fills, the failure it records, and the source
// buffer, whose start and size turn pointers into the parsed bytes back into offsets.
struct Checker {
    StoreContent &content;
    LoadFailure &failure;
    const char *bytes;
    std::size_t size;
};

struct NamedItem {
    std::string_view name;
    pugi::xml_node node;
};

// Always returns false, so a check can return its refusal directly; npos marks an unknown offset.
bool refuseAt(Checker &checker, std::size_t offset, IviStatus status, std::string what)
{
    checker.failure.status = status;
    checker.failure.what = std::move(what);
    checker.failure.offset = offset;
    return false;
}

bool refuse(Checker &checker, pugi::xml_node node, std::string what,
            IviStatus status = IVICONFIG_ERROR_INVALID_STORE)
{
    // offset_debug is negative when pugixml cannot tell where the node began; that becomes npos,
    // which placeFailure leaves unplaced.
    std::ptrdiff_t offset = node.offset_debug();
    return refuseAt(checker, offset < 0 ? std::string::npos : static_cast<std::size_t>(offset),
                    status, std::move(what));
}

bool refuseAttribute(Checker &checker, pugi::xml_node owner, pugi::xml_attribute attribute,
                     std::string what)
{
    const char *name = attribute.name();
    // An attribute name parsed in place points into the source buffer, so its distance from the
    // start is the attribute's own offset. A name stored elsewhere falls back to the owning
    // element's offset.
    if (name >= checker.bytes && name < checker.bytes + checker.size)
        return refuseAt(checker, static_cast<std::size_t>(name - checker.bytes),
                        IVICONFIG_ERROR_INVALID_STORE, std::move(what));
    return refuse(checker, owner, std::move(what));
}

// The later of two items with the same name, or an empty node. Sorting keeps this linear
// enough for collections of any size a hostile file may hold.
pugi::xml_node findDuplicate(std::vector<NamedItem> &items)
{
    // The stable sort keeps document order among equal names, so the later twin is the one
    // returned. For example, the names b, a, b sort to a, b, b, and the node of the third item
    // comes back. The caller's vector is left reordered.
    std::stable_sort(items.begin(), items.end(),
                     [](const NamedItem &a, const NamedItem &b) { return a.name < b.name; });
    for (std::size_t i = 1; i < items.size(); ++i)
        if (items[i].name == items[i - 1].name)
            return items[i].node;
    return {};
}

bool matchesKind(std::string_view text, schema::ValueKind kind)
{
    std::int32_t integer = 0;
    double real = 0;
    bool flag = false;
    switch (kind) {
    case schema::ValueKind::int32:
        return parseInt32(text, integer);
    case schema::ValueKind::real64:
        return parseReal64(text, real);
    case schema::ValueKind::boolean:
        return parseBoolean(text, flag);
    case schema::ValueKind::text:
        return true;
    }
    // A kind outside the switch matches no text.
    return false;
}

const char *expectedForm(schema::ValueKind kind)
{
    switch (kind) {
    case schema::ValueKind::int32:
        return "a whole number in the int32 range";
    case schema::ValueKind::real64:
        return "a real number";
    case schema::ValueKind::boolean:
        return "'true' or 'false'";
    case schema::ValueKind::text:
        break;
    }
    return "a text";
}

// Checks a numeric or boolean attribute, when present, against its text form.
struct Owner {
    const char *kind; // "Published API" or "data component"
    std::string_view name;
};

bool checkTypedAttribute(Checker &checker, pugi::xml_node element, pugi::xml_attribute attribute,
                         schema::ValueKind kind, const Owner &owner, const char *label)
{
    // An absent attribute passes, because these attributes are optional; only a present one must
    // have the form of its kind.
    if (!attribute || matchesKind(attribute.value(), kind))
        return true;
    return refuseAttribute(checker, element, attribute,
                           std::string("the ") + owner.kind + " " + quoteShortened(owner.name) +
                               " has the " + label + " " + quoteShortened(attribute.value()) +
                               ", which is not " + expectedForm(kind));
}

bool checkTyped(Checker &checker, pugi::xml_node element, const char *attributeName,
                schema::ValueKind kind, const Owner &owner, const char *label)
{
    return checkTypedAttribute(checker, element, element.attribute(attributeName), kind, owner,
                               label);
}

std::string apiIdentity(pugi::xml_node api)
{
    // Joins name, type and both versions with zero bytes, so that "ab" plus "c" and "a" plus "bc"
    // stay apart. The versions are reformatted from their parsed values, so "07" and "7" give the
    // same key.
    std::string key = api.attribute(schema::nameAttribute).value();
    key += '\0';
    key += api.attribute(schema::typeAttribute).value();
    std::int32_t major = 0;
    std::int32_t minor = 0;
    parseInt32(api.attribute(schema::majorVersionAttribute).value(), major);
    parseInt32(api.attribute(schema::minorVersionAttribute).value(), minor);
    key += '\0' + formatInt32(major) + '\0' + formatInt32(minor);
    return key;
}

bool checkApi(Checker &checker, pugi::xml_node api, std::unordered_set<std::string> &complete)
{
    std::string_view id = api.attribute(schema::idAttribute).value();
    std::string_view name = api.attribute(schema::nameAttribute).value();
    if (id.empty())
        return refuse(checker, api, "a Published API has no id");
    if (name.empty())
        return refuse(checker, api, "the Published API " + quoteShortened(id) + " has no name");
    // Registering the id here is what lets checkReferences resolve references to this API later.
    if (!checker.content.apisById.emplace(std::string(id), api).second)
        return refuse(checker, api, "a second Published API has the id " + quoteShortened(id));
    Owner what{"Published API", id};
    if (!checkTyped(checker, api, schema::majorVersionAttribute, schema::ValueKind::int32, what,
                    "major version") ||
        !checkTyped(checker, api, schema::minorVersionAttribute, schema::ValueKind::int32, what,
                    "minor version"))
        return false;
    // Only an API with both versions is compared with the others; an API missing either version
    // never counts as equal to an earlier one.
    bool isComplete = api.attribute(schema::majorVersionAttribute) &&
                      api.attribute(schema::minorVersionAttribute);
    if (isComplete && !complete.insert(apiIdentity(api)).second)
        return refuse(checker, api,
                      "the Published API " + quoteShortened(id) + " equals an earlier one (" +
                          quoteShortened(name) + ", " +
                          quoteShortened(api.attribute(schema::typeAttribute).value()) +
                          ", version " + api.attribute(schema::majorVersionAttribute).value() +
                          "." + api.attribute(schema::minorVersionAttribute).value() + ")");
    return true;
}

// A data component's attributes that a load checks, found in one pass: a store holds many
// components, and looking each attribute up by name would cost several passes per component.
struct ComponentAttributes {
    pugi::xml_attribute name;
    pugi::xml_attribute type;
    pugi::xml_attribute value;
    pugi::xml_attribute readOnly;
    pugi::xml_attribute helpContextId;
};

// Maps an attribute name to its slot through a table of pointers to members. Comparing first
// characters skips most strcmp calls. An unknown name gives nullptr and is ignored.
pugi::xml_attribute *slotFor(ComponentAttributes &found, const char *name)
{
    struct Known {
        const char *name;
        pugi::xml_attribute ComponentAttributes::*slot;
    };
    static const Known known[] = {
        {schema::nameAttribute, &ComponentAttributes::name},
        {schema::typeAttribute, &ComponentAttributes::type},
        {schema::valueAttribute, &ComponentAttributes::value},
        {schema::readOnlyAttribute, &ComponentAttributes::readOnly},
        {schema::helpContextIdAttribute, &ComponentAttributes::helpContextId},
    };
    for (const Known &candidate : known)
        if (candidate.name[0] == name[0] && std::strcmp(candidate.name, name) == 0)
            return &(found.*candidate.slot);
    return nullptr;
}

// Each attribute is looked at once: the well-formedness check has made sure that no name comes
// twice, so the first of each known name is the only one.
void scanComponent(pugi::xml_node component, ComponentAttributes &found)
{
    // Reset for each component, so that a slot missing here cannot keep the previous component's
    // attribute.
    found = ComponentAttributes{};
    for (pugi::xml_attribute attribute : component.attributes())
        if (pugi::xml_attribute *slot = slotFor(found, attribute.name()))
            *slot = attribute;
}

bool checkComponentAttributes(Checker &checker, pugi::xml_node component,
                              const ComponentAttributes &found)
{
    // A missing name attribute reads as empty, so absent and empty names are refused alike.
    std::string_view name = found.name.value();
    if (name.empty())
        return refuse(checker, component, "a data component has no name");
    Owner what{"data component", name};
    if (!checkTypedAttribute(checker, component, found.helpContextId, schema::ValueKind::int32,
                             what, "help context id") ||
        !checkTypedAttribute(checker, component, found.readOnly, schema::ValueKind::boolean, what,
                             "read-only flag"))
        return false;
    schema::ValueKind kind;
    // A type that valueKindOfType does not know leaves the value unchecked.
    if (!schema::valueKindOfType(found.type.value(), kind))
        return true;
    return checkTypedAttribute(checker, component, found.value, kind, what, "value");
}

// A collection still to be checked: the node whose component children form it, and their depth,
// which is 1 for a module's own components.
struct PendingCollection {
    pugi::xml_node owner;
    int level;
};

// Walks a module's components with an explicit stack: a file's nesting is untrusted.
bool checkComponents(Checker &checker, pugi::xml_node module, std::vector<NamedItem> &names)
{
    std::vector<PendingCollection> pending{{module, 1}};
    ComponentAttributes found;
    while (!pending.empty()) {
        PendingCollection collection = pending.back();
        pending.pop_back();
        // names holds one collection at a time, since names only need to differ within a
        // collection.
        names.clear();
        for (pugi::xml_node component : collection.owner.children(schema::componentElement)) {
            // The depth test sits inside the loop, so a collection is refused only when it
            // actually holds a component. With maxComponentLevel N, a Structure at level N may
            // exist, but a component inside it, at level N + 1, is refused.
            if (collection.level > schema::maxComponentLevel)
                return refuse(checker, component,
                              "structures nest deeper than " +
                                  std::to_string(schema::maxComponentLevel) + " levels",
                              IVICONFIG_ERROR_TOO_DEEP);
            scanComponent(component, found);
            if (!checkComponentAttributes(checker, component, found))
                return false;
            std::string_view type = found.type.value();
            names.push_back({found.name.value(), component});
            // A Structure's children are pushed for a later pass instead of being recursed into.
            // Any other type that holds components is refused at its first child.
            if (type == schema::structureType)
                pending.push_back({component, collection.level + 1});
            else if (component.child(schema::componentElement))
                return refuse(checker, component.child(schema::componentElement),
                              "the data component " + quoteShortened(names.back().name) +
                                  " of type " + quoteShortened(type) +
                                  " holds data components; only a Structure may");
        }
        // Duplicates are checked once the whole collection is gathered; names in different
        // collections may repeat.
        if (pugi::xml_node twin = findDuplicate(names))
            return refuse(checker, twin,
                          "a second data component in one collection is named " +
                              quoteShortened(twin.attribute(schema::nameAttribute).value()));
    }
    return true;
}

bool checkReferences(Checker &checker, pugi::xml_node module, std::vector<NamedItem> &refs)
{
    refs.clear();
    for (pugi::xml_node reference : module.children(schema::referenceElement)) {
        std::string_view id = reference.attribute(schema::refAttribute).value();
        // All APIs are checked before any module, so apisById is complete here. A missing ref
        // attribute reads as empty, and since no API may have an empty id, it is refused too.
        if (checker.content.apisById.count(std::string(id)) == 0)
            return refuse(checker, reference,
                          "the reference " + quoteShortened(id) +
                              " names no Published API of the store");
        refs.push_back({id, reference});
    }
    if (pugi::xml_node twin = findDuplicate(refs))
        return refuse(checker, twin,
                      "a second reference to the Published API " +
                          quoteShortened(twin.attribute(schema::refAttribute).value()));
    return true;
}

bool checkModule(Checker &checker, pugi::xml_node module, std::vector<NamedItem> &scratch)
{
    std::string_view name = module.attribute(schema::nameAttribute).value();
    if (name.empty())
        return refuse(checker, module, "a software module has no name");
    // Module names must be unique across the whole store.
    if (!checker.content.modulesByName.emplace(std::string(name), module).second)
        return refuse(checker, module, "a second software module is named " + quoteShortened(name));
    // References are checked first, then components. Both reuse the caller's scratch vector, and
    // each clears it before use.
    return checkReferences(checker, module, scratch) && checkComponents(checker, module, scratch);
}

bool findContainer(Checker &checker, pugi::xml_node root, const char *name,
                   pugi::xml_node &container)
{
    // A second container is refused where it stands. None at all leaves container empty; its
    // children are then an empty range, so the store holds no APIs or no modules.
    for (pugi::xml_node candidate : root.children(name)) {
        if (container)
            return refuse(checker, candidate, std::string("a second ") + name + " element");
        container = candidate;
    }
    return true;
}

bool checkDocumentLevel(Checker &checker, pugi::xml_node &root)
{
    // A document type declaration is refused wherever it stands at this level. Other nodes that
    // are not elements, such as the declaration, are skipped.
    for (pugi::xml_node child : checker.content.document.children()) {
        if (child.type() == pugi::node_doctype)
            return refuse(checker, child, "document type declarations are not allowed");
        if (child.type() != pugi::node_element)
            continue;
        if (root)
            return refuse(checker, child, "a second root element");
        root = child;
    }
    // A document with no element at all is malformed, and the failure is placed at the first byte.
    if (!root)
        return refuseAt(checker, 0, IVICONFIG_ERROR_MALFORMED_XML, "no root element");
    if (std::string_view(root.name()) != schema::storeElement)
        return refuse(checker, root,
                      "the root element is " + quoteShortened(root.name()) + ", not " +
                          quoteShortened(schema::storeElement));
    pugi::xml_attribute version = root.attribute(schema::formatVersionAttribute);
    // A missing format version is accepted; only a present one must equal schema::formatVersion.
    if (version && std::string_view(version.value()) != schema::formatVersion)
        return refuseAttribute(checker, root, version,
                               "the format version " + quoteShortened(version.value()) +
                                   " is not supported");
    return true;
}

bool checkStore(Checker &checker)
{
    pugi::xml_node root;
    pugi::xml_node apis;
    pugi::xml_node modules;
    // The order matters: the root must be found before its containers, and the APIs must be
    // checked before the modules so that references can resolve.
    if (!checkDocumentLevel(checker, root) ||
        !findContainer(checker, root, schema::apisElement, apis) ||
        !findContainer(checker, root, schema::modulesElement, modules))
        return false;
    std::unordered_set<std::string> completeApis;
    for (pugi::xml_node api : apis.children(schema::apiElement))
        if (!checkApi(checker, api, completeApis))
            return false;
    std::vector<NamedItem> scratch;
    for (pugi::xml_node module : modules.children(schema::moduleElement))
        if (!checkModule(checker, module, scratch))
            return false;
    return true;
}

std::string symbolAt(const char *bytes, std::size_t size, std::size_t offset)
{
    std::size_t end = offset;
    // Reads at most 64 bytes and stops at the end of a name. '\0' is among the stops because the
    // in-place parse writes zero bytes after names.
    while (end < size && end - offset < 64) {
        char c = bytes[end];
        if (c == '>' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '\0')
            break;
        ++end;
    }
    return std::string(bytes + offset, end - offset);
}

std::string describeParseError(const pugi::xml_parse_result &result, const char *bytes,
                               std::size_t size)
{
    auto offset = static_cast<std::size_t>(result.offset);
    switch (result.status) {
    case pugi::status_end_element_mismatch: {
        // An offset at or past the end leaves no name to show, which means the input ran out while
        // elements were still open.
        std::string endTag = offset < size ? symbolAt(bytes, size, offset) : std::string();
        if (endTag.empty())
            return "the file ends before every element is closed";
        return "end tag " + quoteShortened(endTag) + " does not match the open start tag";
    }
    case pugi::status_unrecognized_tag:
        return "unrecognized tag";
    case pugi::status_bad_pi:
        return "bad processing instruction or declaration";
    case pugi::status_bad_comment:
        return "bad comment";
    case pugi::status_bad_cdata:
        return "bad CDATA section";
    case pugi::status_bad_doctype:
        return "bad document type declaration";
    case pugi::status_bad_pcdata:
        return "bad character data";
    case pugi::status_bad_start_element:
        return "bad start tag";
    case pugi::status_bad_attribute:
        return "bad attribute";
    case pugi::status_bad_end_element:
        return "bad end tag";
    case pugi::status_no_document_element:
        return "no root element";
    default:
        // Any other status uses pugixml's own description.
        return result.description();
    }
}

bool isXmlWhitespace(const char *text)
{
    // An empty value also counts as whitespace, so normalizeText removes it.
    for (; *text != '\0'; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    return true;
}

// The node after this one in document order, when this one has no children.
pugi::xml_node nextAfterSubtree(pugi::xml_node node)
{
    // Climbs to the nearest ancestor that has a next sibling; past the last node of the document,
    // this gives an empty node.
    while (node && !node.next_sibling())
        node = node.parent();
    return node ? node.next_sibling() : pugi::xml_node();
}

// Text as a reader of the saved file will see it, so that a saved file loads and saves to the
// same bytes. pugixml drops text that is only whitespace as it stands in the file, but keeps it
// when it becomes whitespace through a reference such as &#10;: either way it is layout, which
// the save re-indents, so it goes. A carriage return written as &#13; is saved as it is, and a
// reader makes a line feed of it, as of every other one in the file: it becomes one here.
bool normalizeText(pugi::xml_node text)
{
    // remove_child reports whether the removal worked; false here makes parseAndCheck report out
    // of memory.
    if (isXmlWhitespace(text.value()))
        return text.parent().remove_child(text);
    if (std::strchr(text.value(), '\r') == nullptr)
        return true;
    std::string value = text.value();
    // For example, the file text "a&#13;b" decodes to 'a', CR, 'b' and becomes "a\nb".
    std::replace(value.begin(), value.end(), '\r', '\n');
    return text.set_value(value.c_str());
}

bool normalizeAllText(pugi::xml_document &document)
{
    pugi::xml_node node = document.first_child();
    while (node) {
        // A depth-first walk without recursion: it descends while there are children, so only
        // leaves are handled, and text nodes are leaves.
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // The next node is found before normalizeText may remove this one.
        pugi::xml_node next = nextAfterSubtree(node);
        if (node.type() == pugi::node_pcdata && !normalizeText(node))
            return false;
        node = next;
    }
    return true;
}

bool appendDeclaration(pugi::xml_document &document)
{
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    return declaration && declaration.append_attribute("version").set_value("1.0") &&
           declaration.append_attribute("encoding").set_value("UTF-8");
}

bool placeFailure(LoadFailure &failure, const LineIndex &lines)
{
    // The parse has already changed the bytes, so the offset is placed with the index made before
    // the parse; an unknown offset stays unplaced. Returns false so that loadStore can return it
    // directly.
    if (failure.offset != std::string::npos)
        failure.position = lineColumnIn(lines, failure.offset);
    return false;
}

bool parseAndCheck(Checker &checker, char *source)
{
    pugi::xml_parse_result result = checker.content.document.load_buffer_inplace(
        source, checker.size, storeParseOptions, pugi::encoding_utf8);
    // Out of memory is told apart from bad XML, and it has no offset to show.
    if (result.status == pugi::status_out_of_memory)
        return refuseAt(checker, std::string::npos, IVICONFIG_ERROR_OUT_OF_MEMORY, "out of memory");
    if (!result)
        return refuseAt(checker, static_cast<std::size_t>(result.offset),
                        IVICONFIG_ERROR_MALFORMED_XML,
                        describeParseError(result, source, checker.size));
    if (!checkStore(checker))
        return false;
    // Normalizing runs only after every check has passed, so refusals point at the document as
    // parsed. Its failure is reported as out of memory.
    if (!normalizeAllText(checker.content.document))
        return refuseAt(checker, std::string::npos, IVICONFIG_ERROR_OUT_OF_MEMORY, "out of memory");
    return true;
}

} // namespace

// A new store holds the XML declaration, then the root element with the current format version and
// empty APIs and modules containers.
std::unique_ptr<StoreContent> makeEmptyStore()
{
    auto content = std::make_unique<StoreContent>();
    pugi::xml_document &document = content->document;
    if (!appendDeclaration(document))
        return nullptr;
    pugi::xml_node root = document.append_child(schema::storeElement);
    bool built =
        root &&
        root.append_attribute(schema::formatVersionAttribute).set_value(schema::formatVersion) &&
        root.append_child(schema::apisElement) && root.append_child(schema::modulesElement);
    // Any failed append gives nullptr rather than a partly built store.
    return built ? std::move(content) : nullptr;
}

bool loadStore(file_io::FileBytes &bytes, StoreContent &content, LoadFailure &failure)
{
    // Checker keeps the raw pointer; moving the unique_ptr into sourceBytes below leaves the
    // buffer where it is.
    Checker checker{content, failure, bytes.data.get(), bytes.size};
    // The parse changes the bytes; an error found after it is placed with this index.
    LineIndex lines = indexLines(std::string_view(bytes.data.get(), bytes.size));
    // The document parsed in place points into these bytes, so content must own them for as long
    // as the document lives.
    content.sourceBytes = std::move(bytes.data);
    if (!parseAndCheck(checker, content.sourceBytes.get()))
        return placeFailure(failure, lines);
    return true;
}

} // namespace config_server
