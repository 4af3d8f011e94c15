// Configurations (create, load, save, close), the last error, and handle disposal.
#include "api_support.h"
#include "call_boundary.h"
#include "caller_text.h"
#include "content_hash.h"
#include "store_load.h"
#include "store_save.h"
#include "text_buffer.h"
#include "utf8_text.h"
#include "xml_well_formed.h"

namespace config_server
{

namespace
{

// "'<path>' line L, column C: <what>", the position placed by the load on the bytes it read.
IviStatus failLoad(const char *operation, const char *callerPath, const LoadFailure &failure)
{
    if (failure.status == IVICONFIG_ERROR_OUT_OF_MEMORY)
        return failOutOfMemory(operation);
    if (failure.offset == std::string::npos)
        return fail(operation, failure.status, {quoted(callerPath), ": ", failure.what});
    return fail(operation, failure.status,
                {quoted(callerPath), " line ", std::to_string(failure.position.line), ", column ",
                 std::to_string(failure.position.column), ": ", failure.what});
}

// Reads the file up to maxStoreFileBytes, checking well-formedness while it reads. It records the
// file's identity, hash and paths, and parses into a fresh StoreContent. The configuration is
// changed only after every step has passed, so any failure before that leaves its old content and
// items in place.
IviStatus loadInto(const char *operation, Configuration &config, const char *path)
{
    std::string nativePath = file_io::toNativePath(path);
    file_io::FileBytes bytes;
    std::string reason;
    LoadFailure failure;
    // A file that is no store is refused as soon as the bytes read show it, not once all of it
    // is read.
    WellFormedCheck check(failure);
    // The reader hands each piece read so far, with an end flag, to the same WellFormedCheck,
    // which keeps its state across the calls and writes any failure into failure.
    auto checkPiece = [&check](std::string_view readSoFar, bool atEnd) {
        return check.feed(readSoFar, atEnd);
    };
    switch (file_io::readWholeFile(nativePath, maxStoreFileBytes, bytes, reason, checkPiece)) {
    case file_io::ReadResult::read:
        break;
    // The size in the message comes from the identity the reader filled in, not from the data it
    // kept.
    case file_io::ReadResult::tooLarge:
        return fail(operation, IVICONFIG_ERROR_FILE_READ,
                    {quoted(path), " is too large: it has ", std::to_string(bytes.identity.size),
                     " bytes, and a store file may have at most ", maxStoreFileSizeText});
    case file_io::ReadResult::failed:
        return fail(operation, IVICONFIG_ERROR_FILE_READ,
                    {"cannot open ", quoted(path), ": ", reason});
    }
    // A read that completed can still have failed the check. The check has then already filled in
    // failure, position included.
    if (!check.passed())
        return failLoad(operation, path, failure);
    KnownFile loaded{nativePath, bytes.identity, hashBytes(bytes.data.get(), bytes.size),
                     file_io::absolutePath(nativePath)};
    // When the path's target cannot be resolved, the native path itself stands in as the resolved
    // path.
    if (!file_io::resolveTarget(nativePath, loaded.resolvedPath, reason))
        loaded.resolvedPath = nativePath;
    auto content = std::make_unique<StoreContent>();
    // Parsing goes into the new content only, so a parse error leaves the configuration untouched.
    if (!loadStore(bytes, *content, failure))
        return failLoad(operation, path, failure);
    // Items handed out for the old content are forgotten before that content is replaced, so no
    // item keeps pointing into the discarded tree. API numbering then restarts at 1 for the new
    // content.
    forgetAllItems(config);
    config.content = std::move(content);
    config.nextApiNumber = 1;
    config.knownFile = std::move(loaded);
#ifdef IVICONFIG_FAULT_INJECTION
    fault_injection::holdAfterStep("loaded");
#endif
    return IVICONFIG_SUCCESS;
}

// The flag is set before any argument is checked, so a null or unconvertible path, a read error,
// or any exit that skips the final assignment leaves the configuration unsaveable. The
// configuration's earlier content also becomes unsaveable then, even though loadInto left it as it
// was. Only a full success clears the flag.
IviStatus deserialize(const char *operation, IviHandle configHandle, const char *path)
{
    Resolved target;
    IviStatus status = resolve(operation, configHandle, {HandleKind::configuration}, target);
    if (status != IVICONFIG_SUCCESS)
        return status;
    // Whatever went wrong, a store that did not load must never be saved over a master file.
    target.config->loadFailed = true;
    CallerText utf8Path;
    status = requirePointer(operation, path, "path");
    if (status == IVICONFIG_SUCCESS)
        status = takeCallerText(operation, path, "path", utf8Path);
    if (status == IVICONFIG_SUCCESS)
        status = loadInto(operation, *target.config, utf8Path.utf8);
    target.config->loadFailed = status != IVICONFIG_SUCCESS;
    return status;
}

// Refuses to save while the last load failed, and checks that before the path text is converted.
// Otherwise it converts the path to UTF-8 and hands the configuration to saveStore.
IviStatus serialize(const char *operation, IviHandle configHandle, const char *path)
{
    Resolved target;
    IviStatus status = resolveWithPointer(operation, configHandle, {HandleKind::configuration},
                                          path, "path", target);
    if (status != IVICONFIG_SUCCESS)
        return status;
    if (target.config->loadFailed)
        return fail(operation, IVICONFIG_ERROR_LOAD_FAILED,
                    {"the store failed to load, so it is not saved: it could overwrite a "
                     "master file with incomplete content"});
    CallerText utf8Path;
    status = takeCallerText(operation, path, "path", utf8Path);
    if (status != IVICONFIG_SUCCESS)
        return status;
#ifdef IVICONFIG_FAULT_INJECTION
    fault_injection::waitAtSerializeGate();
#endif
    return saveStore(operation, *target.config, utf8Path.utf8);
}

// Configurations hold the store and every item handle, so they may only be released through
// IviConfig_Close. Every other kind passes this check.
IviStatus checkNotConfiguration(const char *operation, IviHandle handle, HandleKind kind)
{
    if (kind != HandleKind::configuration)
        return IVICONFIG_SUCCESS;
    return fail(
        operation, IVICONFIG_ERROR_WRONG_HANDLE_KIND,
        {"handle ", std::to_string(handle), " is a configuration; IviConfig_Close releases it"});
}

} // namespace

} // namespace config_server

using namespace config_server;

extern "C" {

// Builds an empty store; a null result means allocation failed. The caller's handle is written
// only after the configuration is created, so on failure it keeps whatever it held.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_Initialize(IviHandle *config)
{
    constexpr const char *op = "IviConfig_Initialize";
    return guardedCall(op, [&] {
        IviStatus status = requirePointer(op, config, "configuration out pointer");
        if (status != IVICONFIG_SUCCESS)
            return status;
        std::unique_ptr<StoreContent> content = makeEmptyStore();
        if (content == nullptr)
            return failOutOfMemory(op);
        IviHandle handle = 0;
        status = createConfiguration(op, std::move(content), handle);
        if (status == IVICONFIG_SUCCESS)
            *config = handle;
        return status;
    });
}

IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_Deserialize(IviHandle config, const char *path)
{
    constexpr const char *op = "IviConfig_Deserialize";
    return guardedCall(op, [&] { return deserialize(op, config, path); });
}

IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_Serialize(IviHandle config, const char *path)
{
    constexpr const char *op = "IviConfig_Serialize";
    return guardedCall(op, [&] { return serialize(op, config, path); });
}

// Handle 0 is accepted as a no-op. Any other handle must resolve as a configuration, which is then
// removed by its id.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_Close(IviHandle config)
{
    constexpr const char *op = "IviConfig_Close";
    return guardedCall(op, [&] {
        if (config == 0)
            return IVICONFIG_SUCCESS;
        Resolved target;
        IviStatus status = resolve(op, config, {HandleKind::configuration}, target);
#ifdef IVICONFIG_FAULT_INJECTION
        fault_injection::reportHandles(liveHandleCount(), peakLiveHandleCount());
#endif
        if (status == IVICONFIG_SUCCESS)
            removeConfiguration(target.config->id);
        return status;
    });
}

// Handle 0 is a no-op. A handle whose kind cannot be found is reported as dead, and a
// configuration is refused, so only item and collection handles are disposed here.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_DisposeHandle(IviHandle handle)
{
    constexpr const char *op = "IviConfig_DisposeHandle";
    return guardedCall(op, [&] {
        if (handle == 0)
            return IVICONFIG_SUCCESS;
        HandleKind kind;
        if (!handleKindOf(handle, kind))
            return failDeadHandle(op, handle);
        IviStatus status = checkNotConfiguration(op, handle, kind);
        if (status == IVICONFIG_SUCCESS)
            disposeHandle(handle);
        return status;
    });
}

// Not counted by fault injection, and never changes the text it reports: a caller whose
// buffer was too small reads the same text again with a larger one.
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetError(IviInt32 bufferSize, char *text)
{
    // These two refusals return a bare status without calling fail, so the stored error text is
    // not touched.
    if (text == nullptr)
        return IVICONFIG_ERROR_NULL_POINTER;
    if (bufferSize <= 0)
        return IVICONFIG_ERROR_INVALID_ARGUMENT;
    // The buffer holds the longest error text plus one byte. If the caller's buffer cannot hold
    // the converted text, the call reports VALUE_TOO_LONG.
    char callerForm[maxErrorTextBytes + 1];
    std::size_t size = errorTextForCaller(lastErrorText(), callerForm, sizeof callerForm);
    return copyToBuffer({callerForm, size}, bufferSize, text) ? IVICONFIG_SUCCESS
                                                              : IVICONFIG_ERROR_VALUE_TOO_LONG;
}

} // extern "C"
