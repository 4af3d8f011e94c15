#include "handle_registry.h"

#include "error_text.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>

namespace config_server
{

namespace
{

struct Registry {
    std::unordered_map<IviHandle, HandleEntry> handles;
    std::unordered_map<std::uint32_t, std::unique_ptr<Configuration>> configurations;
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
    auto found = registry().configurations.find(entry.configurationId);
    return found == registry().configurations.end() ? nullptr : found->second.get();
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
        config.lists.erase(ListKey{node, kind});
}

std::vector<IviHandle> &ownersOf(Configuration &config, pugi::xml_node node)
{
    if (!node)
        return config.storeHandles;
    return config.handlesByNode[node.internal_object()];
}

// Takes the handle out of its list in constant time: the last handle of the list moves into its
// slot, so that disposing of many handles to one item costs each the same, not the list's length.
void eraseFromSlot(std::vector<IviHandle> &handles, const HandleEntry &entry, IviHandle handle)
{
    if (entry.slot >= handles.size() || handles[entry.slot] != handle)
        return;
    IviHandle moved = handles.back();
    handles[entry.slot] = moved;
    handles.pop_back();
    auto movedEntry = registry().handles.find(moved);
    if (moved != handle && movedEntry != registry().handles.end())
        movedEntry->second.slot = entry.slot;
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
        config.handlesByNode.erase(owned);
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
        r.configurations.erase(stored.id);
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
    r.configurations.erase(found);
}

IviStatus addHandle(const char *operation, Configuration &config, HandleKind kind,
                    pugi::xml_node node, IviHandle &handle)
{
    Registry &r = registry();
    if (r.lastHandle == std::numeric_limits<IviHandle>::max())
        return fail(operation, IVICONFIG_ERROR_OUT_OF_MEMORY,
                    {"no more handles can be handed out in this process"});
    IviHandle next = r.lastHandle + 1;
    std::vector<IviHandle> &owners = ownersOf(config, node);
    owners.push_back(next);
    // The two tables must agree, or a destroy could leave a handle pointing at freed memory.
    try {
        r.handles.emplace(next, HandleEntry{kind, config.id, node, owners.size() - 1});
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
    auto found = r.handles.find(handle);
    if (found == r.handles.end())
        return failDeadHandle(operation, handle);
    const HandleEntry &entry = found->second;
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
    auto found = registry().handles.find(handle);
    if (found == registry().handles.end())
        return false;
    kind = found->second.kind;
    return true;
}

void disposeHandle(IviHandle handle)
{
    Registry &r = registry();
    auto found = r.handles.find(handle);
    if (found == r.handles.end())
        return;
    if (Configuration *config = configurationOf(found->second))
        eraseOwnerEntry(*config, found->second, handle);
    r.handles.erase(found);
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
    config.lists.clear();
}

} // namespace config_server
