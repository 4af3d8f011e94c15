// What a save checks before it replaces its target, and the save lock that keeps every other
// save of the same file out from the last check to the rename, so that no update is lost.
#ifndef KESTRUM_CONFIG_SERVER_SAVE_GUARD_H
#define KESTRUM_CONFIG_SERVER_SAVE_GUARD_H

#include "configuration.h"
#include "save_lock.h"

namespace config_server
{

// How long a save waits for another save of the same file to end before it gives up.
inline constexpr unsigned maxSaveLockWaitMilliseconds = 20000;

// The fault-injection build can end the process after each step of a save, as a crash would,
// or hold it there until a test lets it go on; elsewhere nothing.
void saveStepDone(const char *step);

// What a save replaces: the path as the caller names it (absolute, its links not followed),
// and the file that it named when the save began (its links resolved), with what that file was
// then. A link on the way that another program points elsewhere meanwhile makes the path name
// another file; another program's save of the file meanwhile makes it another version.
struct SaveTarget {
    std::string named;
    std::string resolved;
    bool existedAtStart = false;
    file_io::FileIdentity identityAtStart;
};

// Looks at the target (into `info`) and refuses one that is a folder, not a regular file (a
// device, a pipe, a socket), or read-only.
IviStatus inspectTarget(const char *operation, const char *callerPath, const SaveTarget &target,
                        file_io::PathInfo &info);

// The early look, before anything is written: refuses when the target is the file this
// configuration loaded or last saved (by its path, or by the path it was named by), and its
// device, file id, size or time already show that another program changed, removed or replaced
// it since, or pointed a link of its path elsewhere.
IviStatus refuseVisibleChange(const char *operation, const Configuration &config,
                              const char *callerPath, const SaveTarget &target,
                              const file_io::PathInfo &info);

// The save lock of a target, released when it goes out of scope (also on an exception).
struct HeldSaveLock {
    file_io::SaveLock lock;

    HeldSaveLock() = default;
    HeldSaveLock(const HeldSaveLock &) = delete;
    HeldSaveLock &operator=(const HeldSaveLock &) = delete;
    ~HeldSaveLock()
    {
        file_io::releaseSaveLock(lock);
    }
};

// Waits a bounded time for the save lock of the target (the step "locked"), then confirms the
// target. On success the lock is held, for the rename.
IviStatus lockUnchangedTarget(const char *operation, const Configuration &config,
                              const char *callerPath, const SaveTarget &target, HeldSaveLock &held);

// Looks at the target once more, under the save lock: the caller's path must still name the
// file the save began with, which must still pass inspectTarget and be the version the save
// began with, or still be missing when it was missing then (so that a save never replaces another
// program's save made meanwhile, whatever file this configuration loaded) and, when it is the file
// this configuration loaded or last saved, be unchanged since, bytes and all.
IviStatus confirmUnchangedTarget(const char *operation, const Configuration &config,
                                 const char *callerPath, const SaveTarget &target);

// The refusal of a save whose target did not exist when it began and does now: another
// program made it meanwhile, and it is left as that program made it.
IviStatus failMadeDuringTheSave(const char *operation, const char *callerPath);

} // namespace config_server

#endif
