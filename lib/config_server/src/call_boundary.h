// Every entry point runs its body through guardedCall: no exception ever crosses the C
// boundary, and in the fault-injection build a call may be made to fail before it starts.
#ifndef KESTRUM_CONFIG_SERVER_CALL_BOUNDARY_H
#define KESTRUM_CONFIG_SERVER_CALL_BOUNDARY_H

#include "error_text.h"

#include <new>
#include <stdexcept>

#ifdef IVICONFIG_FAULT_INJECTION
#include "fault_injection.h"
#endif

namespace config_server
{

template <typename Body> IviStatus guardedCall(const char *operation, Body &&body) noexcept
{
#ifdef IVICONFIG_FAULT_INJECTION
    IviStatus injected = IVICONFIG_SUCCESS;
    if (fault_injection::shouldFail(operation, injected)) {
        setErrorText("injected failure");
        return injected;
    }
#endif
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return failOutOfMemory(operation);
    } catch (const std::length_error &) {
        return failOutOfMemory(operation);
    }
}

} // namespace config_server

#endif
