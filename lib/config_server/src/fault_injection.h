// Test-only fault injection, compiled into the IviConfigServerCAPI_faults build alone.
// docs/config-server-library.md lists the environment variables it reads.
#ifndef KESTRUM_CONFIG_SERVER_FAULT_INJECTION_H
#define KESTRUM_CONFIG_SERVER_FAULT_INJECTION_H

#include "kestrum/config_server.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace config_server::fault_injection
{

// Counts and logs the call; answers whether it must fail, and with which status.
bool shouldFail(const char *operation, IviStatus &status) noexcept;

// Lets a test hold IviConfig_Serialize until it creates the gate file.
void waitAtSerializeGate() noexcept;

// Ends the process at once, as a crash would, when IVICONFIG_ABORT_AT names this step of a save
// ("written", "flushed", "locked", "confirmed" or "renamed").
void endProcessAfterSaveStep(const char *step) noexcept;

// With IVICONFIG_ABORT_AT "byte:N", how many of the `size` bytes about to be written to a
// temporary file that already holds `written` bytes keep it within N bytes; else `size`.
std::size_t tempBytesBeforeAbort(std::uint64_t written, std::size_t size) noexcept;

// Ends the process at once, as a crash would.
[[noreturn]] void endProcess() noexcept;

// Holds the save after this step (or a load, after the step "loaded") until the test creates the
// gate file, when IVICONFIG_HOLD_AT names the step and IVICONFIG_HOLD_GATE the gate.
void holdAfterStep(const char *step) noexcept;

// Whether the step of a save named by IVICONFIG_IO_ERROR_AT ("flush-folder", or "flush-folder#N"
// for the Nth save of the process alone) is this one, which then fails as a disk's I/O error
// would, with that reason.
bool failsWithIoError(const char *step, std::string &reason) noexcept;

// How long a save waits for the save lock: IVICONFIG_LOCK_WAIT_MS, or else `standard`.
unsigned saveLockWaitMilliseconds(unsigned standard) noexcept;

// Creates the file IVICONFIG_LOCK_WAITING names, when a save starts waiting for the save lock.
void noteWaitingForSaveLock() noexcept;

// Appends the handle table's figures to the file named by IVICONFIG_HANDLE_REPORT.
void reportHandles(std::size_t live, std::size_t peak) noexcept;

} // namespace config_server::fault_injection

#endif
