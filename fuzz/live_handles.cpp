/*
 * Reads the library's count of live handles, and wraps describeConfiguration in a check that the
 * walk leaves that count unchanged.
 */
#include "live_handles.h"

#include "handle_registry.h"
#include "store_walk.h"

std::size_t liveHandles()
{
    return config_server::liveHandleCount();
}

std::string describeReleasingHandles(IviHandle config)
{
    std::size_t before = liveHandles();
    std::string description = describeConfiguration(config);
    require(liveHandles() == before, "every handle of the walk is released");
    return description;
}
