#include "store_save.h"

#include "content_hash.h"
#include "error_text.h"
#include "host/side_file_name.h"
#include "save_guard.h"
#include "store_xml.h"

#include <new>
#include <string_view>

#ifdef IVICONFIG_FAULT_INJECTION
#include "fault_injection.h"
#endif

namespace config_server
{

namespace
{

constexpr std::size_t writeBufferBytes = 1 << 18;
constexpr int tempNameAttempts = 100;
constexpr unsigned busyTargetWaitMilliseconds = 5000;
constexpr unsigned busyTargetRetryMilliseconds = 10;

// pugixml hands its output to an xml_writer; this one buffers it into the temporary file and
// hashes it on the way, so that the new file's identity is known without reading it back.
struct TempFileWriter : pugi::xml_writer {
    file_io::TempFile *file = nullptr;
    ContentHash hash = startContentHash();
    std::string buffer;
    std::uint64_t written = 0;
    bool failed = false;
    std::string reason;

    void write(const void *data, std::size_t size) override
    {
        if (failed)
            return;
        try {
            buffer.append(static_cast<const char *>(data), size);
        } catch (const std::bad_alloc &) {
            failed = true;
            reason = "out of memory";
            return;
        }
        if (buffer.size() >= writeBufferBytes)
            flush();
    }

    void flush()
    {
        if (failed || buffer.empty())
            return;
        addToContentHash(hash, buffer.data(), buffer.size());
        endProcessWithinChunk();
        failed = !file_io::writeToTemp(*file, buffer.data(), buffer.size(), reason);
        written += buffer.size();
        buffer.clear();
    }

    // The fault-injection build can end the process part way through the temporary file.
    void endProcessWithinChunk()
    {
#ifdef IVICONFIG_FAULT_INJECTION
        std::size_t allowed = fault_injection::tempBytesBeforeAbort(written, buffer.size());
        if (allowed == buffer.size())
            return;
        file_io::writeToTemp(*file, buffer.data(), allowed, reason);
        fault_injection::endProcess();
#endif
    }
};

constexpr std::string_view tempSuffix = saveTempSuffix;

// The beginning of the names of the target's temporary files, ".<target name>." (shortened
// where a long name would pass the file system's limit), which the clean-up knows them by.
std::string tempPrefixFor(const std::string &target)
{
    return sideFilePrefix(file_io::nameOf(target), sideFileNumbersRoom + tempSuffix.size(),
                          file_io::nameLengthLimit(file_io::folderOf(target)));
}

// Removes what killed processes left behind when saving this target or bringing it back from a
// backup, so that such files never pile up: the temporary files and restore side files that no
// live run holds any more, whatever process made them and wherever it ran. Best effort: a file
// that cannot be removed stays for a later save to try.
void removeStaleTempFiles(const std::string &target)
{
    std::string folder = file_io::folderOf(target);
    std::string name = file_io::nameOf(target);
    std::size_t limit = file_io::nameLengthLimit(folder);
    for (const std::string &entry : file_io::listFolder(folder))
        if (isSideFileOf(entry, name, limit))
            file_io::removeUnheldTemp(folder, entry);
}

IviStatus createTemp(const char *operation, const char *callerPath, const std::string &target,
                     const file_io::PathInfo &replaced, file_io::TempFile &temp)
{
    static std::uint64_t lastNumber = 0;
    std::string folder = file_io::folderOf(target);
    std::string prefix = tempPrefixFor(target);
    std::string reason;
    for (int attempt = 0; attempt < tempNameAttempts; ++attempt) {
        std::string name =
            numberedSideFile(prefix, file_io::currentProcessId(), ++lastNumber, tempSuffix);
        switch (file_io::createTempFile(file_io::joinPath(folder, name), target, replaced, temp,
                                        reason)) {
        case file_io::CreateResult::created:
            return IVICONFIG_SUCCESS;
        case file_io::CreateResult::alreadyExists:
            continue;
        case file_io::CreateResult::failed:
            return fail(
                operation, IVICONFIG_ERROR_FILE_WRITE,
                {"cannot create a temporary file beside ", quoted(callerPath), ": ", reason});
        }
    }
    return fail(operation, IVICONFIG_ERROR_FILE_WRITE,
                {"cannot find a free temporary file name beside ", quoted(callerPath)});
}

IviStatus writeTemp(const char *operation, const char *callerPath, const Configuration &config,
                    file_io::TempFile &temp, KnownFile &written)
{
    TempFileWriter writer;
    writer.file = &temp;
    writer.buffer.reserve(writeBufferBytes + 4096);
    config.content->document.save(writer, storeIndent, storeFormatOptions, pugi::encoding_utf8);
    writer.flush();
    if (writer.failed)
        return fail(operation, IVICONFIG_ERROR_FILE_WRITE,
                    {"cannot write the new content of ", quoted(callerPath), ": ", writer.reason});
    saveStepDone("written");
    std::string reason;
    if (!file_io::finishTemp(temp, written.identity, reason))
        return fail(operation, IVICONFIG_ERROR_FILE_WRITE,
                    {"cannot flush the new content of ", quoted(callerPath), " to disk: ", reason});
    saveStepDone("flushed");
    written.contentHash = finishContentHash(writer.hash);
    return IVICONFIG_SUCCESS;
}

// A target that was missing when the save began is made only where it is missing still: another
// program's file made there since is never replaced, not even one made after the last look.
file_io::ReplaceResult renameIntoPlace(const file_io::TempFile &temp, const SaveTarget &target,
                                       std::string &reason)
{
    if (target.existedAtStart)
        return file_io::replaceFile(temp.path, target.resolved, reason);
    return file_io::placeWhereNoneIs(temp.path, target.resolved, reason);
}

// Under the save lock of the target: the last look at it, then the rename. While another
// program has the target open so that it cannot be replaced (for a moment, as a copy does), the
// save tries again, a bounded time, each time right after another look.
IviStatus replaceUnchangedTarget(const char *operation, const Configuration &config,
                                 const char *callerPath, const SaveTarget &target,
                                 const file_io::TempFile &temp)
{
    HeldSaveLock held;
    IviStatus status = lockUnchangedTarget(operation, config, callerPath, target, held);
    if (status != IVICONFIG_SUCCESS)
        return status;
    saveStepDone("confirmed");
    std::uint64_t start = file_io::steadyMilliseconds();
    std::string reason;
    for (;;) {
        file_io::ReplaceResult result = renameIntoPlace(temp, target, reason);
        if (result == file_io::ReplaceResult::replaced)
            break;
        if (result == file_io::ReplaceResult::targetExists)
            return failMadeDuringTheSave(operation, callerPath);
        if (result == file_io::ReplaceResult::failed ||
            file_io::steadyMilliseconds() - start >= busyTargetWaitMilliseconds)
            return fail(operation, IVICONFIG_ERROR_FILE_WRITE,
                        {"cannot replace ", quoted(callerPath), ": ", reason});
        file_io::sleepMilliseconds(busyTargetRetryMilliseconds);
        status = confirmUnchangedTarget(operation, config, callerPath, target);
        if (status != IVICONFIG_SUCCESS)
            return status;
    }
    saveStepDone("renamed");
    return IVICONFIG_SUCCESS;
}

bool flushFolderOf(const std::string &target, std::string &reason)
{
#ifdef IVICONFIG_FAULT_INJECTION
    if (fault_injection::failsWithIoError("flush-folder", reason))
        return false;
#endif
    return file_io::flushFolder(file_io::folderOf(target), reason);
}

// The file has its new content, for every program that reads it from now on; only the flush of
// its folder makes the rename durable. When that fails, the save says so plainly with a status
// of its own: the file is not the old one any more, and a power loss may yet bring the old one
// back.
IviStatus flushReplacement(const char *operation, const char *callerPath, const std::string &target)
{
    std::string reason;
    if (flushFolderOf(target, reason))
        return IVICONFIG_SUCCESS;
    return fail(operation, IVICONFIG_ERROR_NOT_DURABLE,
                {quoted(callerPath),
                 " now holds the new content, but its folder could not be flushed to disk (",
                 reason, "): a power loss may undo the change"});
}

} // namespace

IviStatus saveStore(const char *operation, Configuration &config, const char *callerPath)
{
    std::string nativePath = file_io::toNativePath(callerPath);
    SaveTarget target;
    target.named = file_io::absolutePath(nativePath);
    std::string reason;
    if (!file_io::resolveTarget(nativePath, target.resolved, reason))
        return fail(operation, IVICONFIG_ERROR_FILE_WRITE,
                    {"cannot save to ", quoted(callerPath), ": ", reason});
    file_io::PathInfo info;
    IviStatus status = inspectTarget(operation, callerPath, target, info);
    if (status == IVICONFIG_SUCCESS)
        status = refuseVisibleChange(operation, config, callerPath, target, info);
    if (status != IVICONFIG_SUCCESS)
        return status;
    target.existedAtStart = info.exists;
    target.identityAtStart = info.identity;
    removeStaleTempFiles(target.resolved);

    KnownFile written{target.resolved, {}, 0, target.named};
    file_io::TempFile temp;
    status = createTemp(operation, callerPath, target.resolved, info, temp);
    if (status != IVICONFIG_SUCCESS)
        return status;
    status = writeTemp(operation, callerPath, config, temp, written);
    if (status == IVICONFIG_SUCCESS)
        status = replaceUnchangedTarget(operation, config, callerPath, target, temp);
    if (status != IVICONFIG_SUCCESS) {
        file_io::discardTemp(temp);
        return status;
    }
    file_io::closeTemp(temp);
    config.knownFile = std::move(written);
    return flushReplacement(operation, callerPath, target.resolved);
}

} // namespace config_server
