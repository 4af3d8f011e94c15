/*
 * Guards a save against lost updates. inspectTarget and refuseVisibleChange give an early look
 * before anything is written. lockUnchangedTarget then takes the cross-process save lock, retrying
 * every few milliseconds up to a limit, and confirmUnchangedTarget looks again under that lock.
 * That second look checks, in order, that the caller's path still resolves to the same file, that
 * it is still a writable regular file of the version (or absence) the save began with, and, for
 * the file this configuration loaded or last saved, that its whole content still hashes to what
 * was loaded.
 */
#include "save_guard.h"

#include "error_text.h"

#ifdef IVICONFIG_FAULT_INJECTION
#include "fault_injection.h"
#endif

namespace config_server
{

namespace
{

// The pause between lock attempts: with the default limit of 20000 ms, a blocked save makes about
// 4000 attempts before it gives up.
constexpr unsigned lockRetryMilliseconds = 5;

// The fault-injection build hands the default to fault_injection and uses the limit it returns
// instead.
unsigned lockWaitLimit()
{
#ifdef IVICONFIG_FAULT_INJECTION
    return fault_injection::saveLockWaitMilliseconds(maxSaveLockWaitMilliseconds);
#else
    return maxSaveLockWaitMilliseconds;
#endif
}

void noteWaiting()
{
#ifdef IVICONFIG_FAULT_INJECTION
    fault_injection::noteWaitingForSaveLock();
#endif
}

// A target is known when either its resolved path or its named path matches the file this
// configuration loaded or last saved; with no such file, no target is known.
bool isKnownTarget(const Configuration &config, const SaveTarget &target)
{
    return config.knownFile &&
           (file_io::samePath(config.knownFile->resolvedPath, target.resolved) ||
            file_io::samePath(config.knownFile->namedPath, target.named));
}

IviStatus failChanged(const char *operation, const char *callerPath, const char *what)
{
    return fail(operation, IVICONFIG_ERROR_FILE_CHANGED,
                {quoted(callerPath), what, " since it was loaded"});
}

// A matching identity can still hide rewritten bytes, so a known target is also read whole and its
// hash compared with contentHash. An unknown target stops after refuseVisibleChange, which passes
// it.
IviStatus refuseAnyChange(const char *operation, const Configuration &config,
                          const char *callerPath, const SaveTarget &target,
                          const file_io::PathInfo &info)
{
    IviStatus status = refuseVisibleChange(operation, config, callerPath, target, info);
    if (status != IVICONFIG_SUCCESS || !isKnownTarget(config, target))
        return status;
    std::uint64_t hash = 0;
    std::string reason;
    if (!file_io::hashWholeFile(target.resolved, hash, reason))
        return fail(operation, IVICONFIG_ERROR_FILE_READ,
                    {"cannot read ", quoted(callerPath), " to check it is unchanged: ", reason});
    if (hash != config.knownFile->contentHash)
        return failChanged(operation, callerPath, " was changed by another program");
    return IVICONFIG_SUCCESS;
}

IviStatus waitForSaveLock(const char *operation, const char *callerPath, const std::string &target,
                          file_io::SaveLock &lock)
{
    unsigned limit = lockWaitLimit();
    std::uint64_t start = file_io::steadyMilliseconds();
    std::string reason;
    // waiting is false only on the first pass, so noteWaiting runs once, at the first busy answer.
    for (bool waiting = false;; waiting = true) {
        switch (file_io::tryLockForSaving(target, lock, reason)) {
        case file_io::LockAttempt::locked:
            return IVICONFIG_SUCCESS;
        case file_io::LockAttempt::failed:
            return fail(operation, IVICONFIG_ERROR_FILE_WRITE,
                        {"cannot lock ", quoted(callerPath), " for saving: ", reason});
        case file_io::LockAttempt::busy:
            break;
        }
        if (!waiting)
            noteWaiting();
        // Compares unsigned elapsed milliseconds with the limit. The message rounds up to whole
        // seconds, so 20000 gives 20 and 1500 gives 2.
        if (file_io::steadyMilliseconds() - start >= limit)
            return fail(operation, IVICONFIG_ERROR_FILE_WRITE,
                        {quoted(callerPath), " is locked by another program: gave up after ",
                         std::to_string((limit + 999) / 1000), " s of waiting"});
        file_io::sleepMilliseconds(lockRetryMilliseconds);
    }
}

// The target changed while this save wrote its new content: said as a change since the load
// when it is the file this configuration loaded or last saved.
IviStatus failChangedDuringTheSave(const char *operation, const Configuration &config,
                                   const char *callerPath, const SaveTarget &target)
{
    if (isKnownTarget(config, target))
        return failChanged(operation, callerPath, " was changed by another program");
    return fail(operation, IVICONFIG_ERROR_FILE_CHANGED,
                {quoted(callerPath), " was changed by another program while it was being saved"});
}

// Whether the caller's path still names the file the save began with: another program may
// have pointed a link on the way elsewhere, or put a link in the file's place.
IviStatus refuseRepointedPath(const char *operation, const Configuration &config,
                              const char *callerPath, const SaveTarget &target)
{
    std::string now;
    std::string reason;
    // A path that no longer resolves, or that resolves to another file, is reported as a change
    // during the save, whatever reason resolveTarget gives.
    if (file_io::resolveTarget(target.named, now, reason) &&
        file_io::samePath(now, target.resolved))
        return IVICONFIG_SUCCESS;
    return failChangedDuringTheSave(operation, config, callerPath, target);
}

// Whether the target is still the version the save began with, or still missing when there was
// none. A save to a file this configuration did not load (a copy of a backup saved over the
// master, say) would otherwise replace whatever another program saved or made there while this
// save wrote its new content.
IviStatus refuseChangeSinceTheSaveBegan(const char *operation, const Configuration &config,
                                        const char *callerPath, const SaveTarget &target,
                                        const file_io::PathInfo &now)
{
    // There are four cases. Missing both then and now passes. Missing then but present now is
    // another program's new file. Present then and now with the start identity passes. Anything
    // else means the file was replaced or removed.
    if (!target.existedAtStart)
        return now.exists ? failMadeDuringTheSave(operation, callerPath) : IVICONFIG_SUCCESS;
    if (now.exists && now.identity == target.identityAtStart)
        return IVICONFIG_SUCCESS;
    return failChangedDuringTheSave(operation, config, callerPath, target);
}

} // namespace

void saveStepDone([[maybe_unused]] const char *step)
{
#ifdef IVICONFIG_FAULT_INJECTION
    fault_injection::endProcessAfterSaveStep(step);
    fault_injection::holdAfterStep(step);
#endif
}

IviStatus inspectTarget(const char *operation, const char *callerPath, const SaveTarget &target,
                        file_io::PathInfo &info)
{
    std::string reason;
    if (!file_io::inspectPath(target.resolved, info, reason))
        return fail(operation, IVICONFIG_ERROR_FILE_WRITE,
                    {"cannot inspect ", quoted(callerPath), ": ", reason});
    // A missing target passes, because the save will create it.
    if (!info.exists)
        return IVICONFIG_SUCCESS;
    // Checked before isRegular, which a folder also fails, so that a folder gets its own message.
    if (info.isFolder)
        return fail(operation, IVICONFIG_ERROR_FILE_WRITE, {quoted(callerPath), " is a folder"});
    if (!info.isRegular)
        return fail(operation, IVICONFIG_ERROR_FILE_WRITE,
                    {quoted(callerPath), " is not a regular file"});
    if (info.isReadOnly)
        return fail(operation, IVICONFIG_ERROR_FILE_WRITE, {quoted(callerPath), " is read-only"});
    return IVICONFIG_SUCCESS;
}

IviStatus refuseVisibleChange(const char *operation, const Configuration &config,
                              const char *callerPath, const SaveTarget &target,
                              const file_io::PathInfo &info)
{
    if (!isKnownTarget(config, target))
        return IVICONFIG_SUCCESS;
    // Only a known target gets here: gone now means removed, and a different identity means
    // changed or replaced.
    if (!info.exists)
        return failChanged(operation, callerPath, " was removed by another program");
    if (info.identity != config.knownFile->identity)
        return failChanged(operation, callerPath, " was changed by another program");
    return IVICONFIG_SUCCESS;
}

IviStatus lockUnchangedTarget(const char *operation, const Configuration &config,
                              const char *callerPath, const SaveTarget &target, HeldSaveLock &held)
{
    IviStatus status = waitForSaveLock(operation, callerPath, target.resolved, held.lock);
    if (status != IVICONFIG_SUCCESS)
        return status;
    // The step is reported once the lock is held. If the confirmation then fails, the lock stays
    // in held until the caller's HeldSaveLock is destroyed.
    saveStepDone("locked");
    return confirmUnchangedTarget(operation, config, callerPath, target);
}

IviStatus confirmUnchangedTarget(const char *operation, const Configuration &config,
                                 const char *callerPath, const SaveTarget &target)
{
    // The path is checked first because every later look reads target.resolved, which stands for
    // the caller's file only while the path still resolves to it.
    IviStatus status = refuseRepointedPath(operation, config, callerPath, target);
    if (status != IVICONFIG_SUCCESS)
        return status;
    file_io::PathInfo info;
    status = inspectTarget(operation, callerPath, target, info);
    if (status == IVICONFIG_SUCCESS)
        status = refuseChangeSinceTheSaveBegan(operation, config, callerPath, target, info);
    if (status == IVICONFIG_SUCCESS)
        status = refuseAnyChange(operation, config, callerPath, target, info);
    return status;
}

IviStatus failMadeDuringTheSave(const char *operation, const char *callerPath)
{
    return fail(operation, IVICONFIG_ERROR_FILE_CHANGED,
                {quoted(callerPath), " was made by another program while it was being saved"});
}

} // namespace config_server
