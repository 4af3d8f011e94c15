// The save lock on Windows is a lock file beside the target, ".<name>.lock" (the name shortened
// where it would be too long: side_file_name.h), opened without sharing, so that a second save
// cannot open it until the first closes it. The system deletes it when its handle is closed,
// also when the process is ended, so none is ever left behind.
#include "save_lock.h"

#include "file_io.h"
#include "host/side_file_name.h"
#include "windows_text.h"

namespace config_server::file_io
{

namespace
{

bool isFolder(const std::string &path)
{
    DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

LockAttempt tryLockForSaving(const std::string &target, SaveLock &lock, std::string &reason)
{
    lock = SaveLock{};
    std::string lockPath =
        joinPath(folderOf(target),
                 sideFilePrefix(nameOf(target), 4, nameLengthLimit(folderOf(target))) + "lock");
    HANDLE file =
        CreateFileW(systemPath(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        lock.handle = reinterpret_cast<std::intptr_t>(file);
        return LockAttempt::locked;
    }
    DWORD error = GetLastError();
    // Held by another save, or just closed by it and not yet deleted.
    if (error == ERROR_SHARING_VIOLATION || (error == ERROR_ACCESS_DENIED && !isFolder(lockPath)))
        return LockAttempt::busy;
    reason = systemReason(error);
    return LockAttempt::failed;
}

void releaseSaveLock(SaveLock &lock)
{
    if (lock.handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(lock.handle));
    lock.handle = -1;
}

std::uint64_t steadyMilliseconds()
{
    return GetTickCount64();
}

void sleepMilliseconds(unsigned milliseconds)
{
    Sleep(milliseconds);
}

} // namespace config_server::file_io
