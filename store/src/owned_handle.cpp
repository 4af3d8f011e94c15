/*
 * Releases handles and closes configurations through the library, and reports success when that
 * entry point is not set.
 */
#include "store/owned_handle.h"

#include "store/entry_points.h"

IviStatus HandleDisposal::release(IviHandle handle)
{
    return server.DisposeHandle != nullptr ? server.DisposeHandle(handle) : IVICONFIG_SUCCESS;
}

IviStatus ConfigurationClosing::release(IviHandle handle)
{
    return server.Close != nullptr ? server.Close(handle) : IVICONFIG_SUCCESS;
}
