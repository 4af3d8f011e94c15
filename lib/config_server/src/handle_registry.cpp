#include "handle_registry.h"

#include "error_text.h"
#include "item_lists.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <string>

namespace config_server
{

namespace
{

// The live handles, found by their number in constant time without hashing. Numbers are handed
// out in increasing order and never again, so a number names one slot for good; the slots stand
// in pages of consecutive numbers, and a page whose handles are all gone is freed once no new
// handle can land in it, so that a walk that takes and disposes of millions of handles keeps
// only the pages of those still live.
class HandleTable
{
  public:
    HandleEntry *find(IviHandle handle)
    {
        std::size_t page = handle >> pageBits;
        if (page >= pages_.size() || !pages_[page])
            return nullptr;
        Slot &slot = pages_[page]->slots[handle & pageMask];
        return slot.live ? &slot.entry : nullptr;
    }

    // May throw std::bad_alloc, leaving the table as it was.
    void insert(IviHandle handle, const HandleEntry &entry)
    {
        std::size_t page = handle >> pageBits;
        if (page >= pages_.size()) {
            std::size_t formerCount = pages_.size();
            pages_.resize(page + 1);
            // The former last page takes no new handle now: free it if none of its own is live.
            if (formerCount > 0 && pages_[formerCount - 1] && pages_[formerCount - 1]->live == 0)
                pages_[formerCount - 1].reset();
        }
        if (!pages_[page])
            pages_[page] = std::make_unique<Page>();
        Slot &slot = pages_[page]->slots[handle & pageMask];
        slot.entry = entry;
        slot.live = true;
        ++pages_[page]->live;
        ++count_;
    }

    void erase(IviHandle handle)
    {
        std::size_t page = handle >> pageBits;
        if (page >= pages_.size() || !pages_[page])
            return;
        Slot &slot = pages_[page]->slots[handle & pageMask];
        if (!slot.live)
            return;
        slot.live = false;
        --count_;
        // The last page is kept: new handles land there, and a walk that takes and disposes
        // of one handle at a time would otherwise make and free it for each.
        if (--pages_[page]->live == 0 && page + 1 < pages_.size())
            pages_[page].reset();
    }

    std::size_t size() const
    {
        return count_;
    }

  private:
    static constexpr unsigned pageBits = 10;
    static constexpr IviHandle pageMask = (IviHandle(1) << pageBits) - 1;

    struct Slot {
        HandleEntry entry;
        bool live = false;
    };
    struct Page {
        std::array<Slot, std::size_t(1) << pageBits> slots;
        std::size_t live = 0;
    };

    std::vector<std::unique_ptr<Page>> pages_;
    std::size_t count_ = 0;
};

struct Registry {
    HandleTable handles;
    std::unordered_map<std::uint32_t, std::unique_ptr<Configuration>> configurations;
    // The configuration last looked up: a walk asks for the same one call after call.
    Configuration *lastFound = nullptr;
    IviHandle lastHandle = 0;
    std::uint32_t lastConfigurationId = 0;
    std::size_t peakHandles = 0;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

// Every handle's configuration is registered: closing one removes its handles first.
Configuration *configurationOf(const HandleEntry &entry)
{
    Registry &r = registry();
    if (r.lastFound != nullptr && r.lastFound->id == entry.configurationId)
        return r.lastFound;
    auto found = r.configurations.find(entry.configurationId);
    if (found == r.configurations.end())
        return nullptr;
    r.lastFound = found->second.get();
    return r.lastFound;
}

void eraseConfiguration(
    std::unordered_map<std::uint32_t, std::unique_ptr<Configuration>>::iterator found)
{
    Registry &r = registry();
    if (r.lastFound == found->second.get())
        r.lastFound = nullptr;
    r.configurations.erase(found);
}

constexpr ListKind allListKinds[] = {ListKind::softwareModules, ListKind::publishedApis,
                                     ListKind::references, ListKind::dataComponents};

void forgetNode(Configuration &config, pugi::xml_node_struct *node)
{
    auto owned = config.handlesByNode.find(node);
    if (owned != config.handlesByNode.end()) {
        for (IviHandle handle : owned->second)
            registry().handles.erase(handle);
        config.handlesByNode.erase(owned);
    }
    for (ListKind kind : allListKinds)
        dropList(config, ListKey{node, kind});
}

HandleList &ownersOf(Configuration &config, pugi::xml_node node)
{
    if (!node)
        return config.storeHandles;
    auto found = config.handlesByNode.find(node.internal_object());
    if (found != config.handlesByNode.end())
        return found->second;
    if (config.spareOwnerEntry.empty())
        return config.handlesByNode[node.internal_object()];
    config.spareOwnerEntry.key() = node.internal_object();
    config.spareOwnerEntry.mapped() = HandleList();
    return config.handlesByNode.insert(std::move(config.spareOwnerEntry)).position->second;
}

// Takes the handle out of its list in constant time: the last handle of the list moves into its
// slot, so that disposing of many handles to one item costs each the same, not the list's length.
void eraseFromSlot(HandleList &handles, const HandleEntry &entry, IviHandle handle)
{
    if (entry.slot >= handles.size() || handles[entry.slot] != handle)
        return;
    IviHandle moved = handles.back();
    handles[entry.slot] = moved;
    handles.pop_back();
    HandleEntry *movedEntry = registry().handles.find(moved);
    if (moved != handle && movedEntry != nullptr)
        movedEntry->slot = entry.slot;
}

// Removes a handle from the list of its element (or of the store) in the configuration.
void eraseOwnerEntry(Configuration &config, const HandleEntry &entry, IviHandle handle)
{
    if (!entry.node) {
        eraseFromSlot(config.storeHandles, entry, handle);
        return;
    }
    auto owned = config.handlesByNode.find(entry.node.internal_object());
    if (owned == config.handlesByNode.end())
        return;
    eraseFromSlot(owned->second, entry, handle);
    if (owned->second.empty())
        config.spareOwnerEntry = config.handlesByNode.extract(owned);
}

bool isAllowed(HandleKind kind, std::initializer_list<HandleKind> allowed)
{
    return std::find(allowed.begin(), allowed.end(), kind) != allowed.end();
}

std::string describeAllowed(std::initializer_list<HandleKind> allowed)
{
    std::string text;
    for (HandleKind kind : allowed) {
        if (!text.empty())
            text += " or ";
        text += kindName(kind);
    }
    return text;
}

} // namespace

const char *kindName(HandleKind kind)
{
    switch (kind) {
    case HandleKind::configuration:
        return "a configuration";
    case HandleKind::softwareModuleCollection:
        return "a software module collection";
    case HandleKind::publishedApiCollection:
        return "a Published API collection";
    case HandleKind::referenceCollection:
        return "a Published API reference collection";
    case HandleKind::dataComponentCollection:
        return "a data component collection";
    case HandleKind::softwareModule:
        return "a software module";
    case HandleKind::publishedApi:
        return "a Published API";
    case HandleKind::dataComponent:
        return "a data component";
    }
    return "an unknown kind of handle";
}

IviStatus createConfiguration(const char *operation, std::unique_ptr<StoreContent> content,
                              IviHandle &handle)
{
    Registry &r = registry();
    if (r.lastConfigurationId == std::numeric_limits<std::uint32_t>::max())
        return fail(operation, IVICONFIG_ERROR_OUT_OF_MEMORY,
                    {"no more configurations can be made in this process"});
    auto config = std::make_unique<Configuration>();
    config->id = r.lastConfigurationId + 1;
    config->content = std::move(content);
    Configuration &stored = *config;
    r.configurations.emplace(stored.id, std::move(config));
    r.lastConfigurationId = stored.id;
    IviStatus status = addHandle(operation, stored, HandleKind::configuration, {}, handle);
    if (status != IVICONFIG_SUCCESS)
        eraseConfiguration(r.configurations.find(stored.id));
    return status;
}

void removeConfiguration(std::uint32_t configurationId)
{
    Registry &r = registry();
    auto found = r.configurations.find(configurationId);
    if (found == r.configurations.end())
        return;
    Configuration &config = *found->second;
    forgetAllItems(config);
    for (IviHandle handle : config.storeHandles)
        r.handles.erase(handle);
    eraseConfiguration(found);
}

IviStatus addHandle(const char *operation, Configuration &config, HandleKind kind,
                    pugi::xml_node node, IviHandle &handle)
{
    Registry &r = registry();
    if (r.lastHandle == std::numeric_limits<IviHandle>::max())
        return fail(operation, IVICONFIG_ERROR_OUT_OF_MEMORY,
                    {"no more handles can be handed out in this process"});
    IviHandle next = r.lastHandle + 1;
    HandleList &owners = ownersOf(config, node);
    owners.push_back(next);
    // The two tables must agree, or a destroy could leave a handle pointing at freed memory.
    try {
        r.handles.insert(next, HandleEntry{kind, config.id, node, owners.size() - 1});
    } catch (const std::bad_alloc &) {
        owners.pop_back();
        return failOutOfMemory(operation);
    }
    r.lastHandle = next;
    r.peakHandles = std::max(r.peakHandles, r.handles.size());
    handle = next;
    return IVICONFIG_SUCCESS;
}

IviStatus failDeadHandle(const char *operation, IviHandle handle)
{
    if (handle == 0)
        return fail(operation, IVICONFIG_ERROR_INVALID_HANDLE, {"no handle was given (0)"});
    std::string number = std::to_string(handle);
    if (handle > registry().lastHandle)
        return fail(operation, IVICONFIG_ERROR_INVALID_HANDLE,
                    {"handle ", number, " was never handed out"});
    return fail(operation, IVICONFIG_ERROR_INVALID_HANDLE,
                {"handle ", number,
                 " is no longer valid: it was disposed, its item was destroyed, or its "
                 "configuration was closed or reloaded"});
}

IviStatus resolve(const char *operation, IviHandle handle,
                  std::initializer_list<HandleKind> allowed, Resolved &out)
{
    Registry &r = registry();
    const HandleEntry *found = r.handles.find(handle);
    if (found == nullptr)
        return failDeadHandle(operation, handle);
    const HandleEntry &entry = *found;
    if (!isAllowed(entry.kind, allowed))
        return fail(operation, IVICONFIG_ERROR_WRONG_HANDLE_KIND,
                    {"handle ", std::to_string(handle), " is ", kindName(entry.kind), ", not ",
                     describeAllowed(allowed)});
    out.config = configurationOf(entry);
    out.entry = entry;
    if (out.config == nullptr)
        return failDeadHandle(operation, handle);
    return IVICONFIG_SUCCESS;
}

std::size_t liveHandleCount()
{
    return registry().handles.size();
}

std::size_t peakLiveHandleCount()
{
    return registry().peakHandles;
}

bool handleKindOf(IviHandle handle, HandleKind &kind)
{
    const HandleEntry *found = registry().handles.find(handle);
    if (found == nullptr)
        return false;
    kind = found->kind;
    return true;
}

void disposeHandle(IviHandle handle)
{
    Registry &r = registry();
    const HandleEntry *found = r.handles.find(handle);
    if (found == nullptr)
        return;
    if (Configuration *config = configurationOf(*found))
        eraseOwnerEntry(*config, *found, handle);
    r.handles.erase(handle);
}

void forgetSubtree(Configuration &config, pugi::xml_node subtree)
{
    pugi::xml_node node = subtree;
    while (node) {
        forgetNode(config, node.internal_object());
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != subtree && !node.next_sibling())
            node = node.parent();
        if (node == subtree)
            break;
        node = node.next_sibling();
    }
}

void forgetAllItems(Configuration &config)
{
    for (const auto &[node, handles] : config.handlesByNode)
        for (IviHandle handle : handles)
            registry().handles.erase(handle);
    config.handlesByNode.clear();
    dropAllLists(config);
}

} // namespace config_server
