// The save lock: one save of a file at a time, across processes. A save holds it from its last
// look at the target (is it still the file this configuration loaded?) to the rename over it,
// so that no other save can slip in between. One file per platform (save_lock_posix.cpp,
// save_lock_windows.cpp); the system drops the lock when its process ends, however it ends.
//
// Every failing function leaves the system's reason in `reason`.
#ifndef KESTRUM_CONFIG_SERVER_SAVE_LOCK_H
#define KESTRUM_CONFIG_SERVER_SAVE_LOCK_H

#include <cstdint>
#include <string>

namespace config_server::file_io
{

// A held lock: a file descriptor, or a Windows HANDLE as an integer; -1 when nothing is held
// (also after a lock of a target that did not exist: there was nothing to guard).
struct SaveLock {
    std::intptr_t handle = -1;
};

enum class LockAttempt { locked, busy, failed };

// One attempt, which never waits: busy when another save holds the lock of this target.
LockAttempt tryLockForSaving(const std::string &target, SaveLock &lock, std::string &reason);

void releaseSaveLock(SaveLock &lock);

// For the pauses between attempts: a clock that never goes back, and a short sleep.
std::uint64_t steadyMilliseconds();
void sleepMilliseconds(unsigned milliseconds);

} // namespace config_server::file_io

#endif
