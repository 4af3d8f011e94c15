// The process-wide table of handles and configurations.
//
// Handle numbers are never reused: each out handle is the next number, so a stale handle can
// never reach a newer item. A handle names its configuration and, for items and the
// collections items own, the element it stands for.
#ifndef KESTRUM_CONFIG_SERVER_HANDLE_REGISTRY_H
#define KESTRUM_CONFIG_SERVER_HANDLE_REGISTRY_H

#include "configuration.h"

#include <initializer_list>

namespace config_server
{

struct HandleEntry {
    HandleKind kind = HandleKind::configuration;
    std::uint32_t configurationId = 0;
    pugi::xml_node node;
    std::size_t slot = 0; // where the handle stands in its element's (or the store's) list
};

struct Resolved {
    Configuration *config = nullptr;
    HandleEntry entry;
};

const char *kindName(HandleKind kind);

IviStatus createConfiguration(const char *operation, std::unique_ptr<StoreContent> content,
                              IviHandle &handle);
void removeConfiguration(std::uint32_t configurationId);

// Hands out a new handle; node is empty for the configuration and the store's collections.
IviStatus addHandle(const char *operation, Configuration &config, HandleKind kind,
                    pugi::xml_node node, IviHandle &handle);

// Finds a live handle of one of the allowed kinds, or sets the error.
IviStatus resolve(const char *operation, IviHandle handle,
                  std::initializer_list<HandleKind> allowed, Resolved &out);

// The answer for a handle that is not live: 0, disposed, destroyed, closed or never handed out.
IviStatus failDeadHandle(const char *operation, IviHandle handle);

// How many handles are live now, and the most that were live at once in this process.
std::size_t liveHandleCount();
std::size_t peakLiveHandleCount();
bool handleKindOf(IviHandle handle, HandleKind &kind);
void disposeHandle(IviHandle handle);

// Invalidates every handle of the subtree (the element and all below it) and forgets its lists.
void forgetSubtree(Configuration &config, pugi::xml_node subtree);
// Invalidates every handle of the configuration's items, as when new content is loaded.
void forgetAllItems(Configuration &config);

} // namespace config_server

#endif
