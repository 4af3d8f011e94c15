/*
 * Emulates the read side of the Windows registry over a folder tree: each hive is a folder under a
 * root taken from IVI_REGISTRY_ROOT or a default, each key is a subfolder, and each value is a
 * regular file whose bytes are its string. RegOpenKeyExA allocates a PosixRegistryKey that holds
 * the key's folder. RegQueryValueExA reads a value file relative to either a hive or such a key.
 * RegCloseKey frees only the allocated keys, never the predefined hive handles.
 */
#include "posix_win32.h"

#include "native_path.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct PosixRegistryKey {
    // The folder path that an opened key stands for.
    std::string folder;
};

namespace
{

const char *hiveName(HKEY key)
{
    if (key == HKEY_LOCAL_MACHINE)
        return "HKEY_LOCAL_MACHINE";
    if (key == HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    if (key == HKEY_CLASSES_ROOT)
        return "HKEY_CLASSES_ROOT";
    if (key == HKEY_USERS)
        return "HKEY_USERS";
    // nullptr means that the handle is a PosixRegistryKey from RegOpenKeyExA.
    return nullptr;
}

std::string registryRoot()
{
    const char *root = std::getenv("IVI_REGISTRY_ROOT");
    return (root != nullptr && root[0] != '\0') ? root : defaultRegistryRoot;
}

std::string keyFolder(HKEY key)
{
    const char *hive = hiveName(key);
    if (hive != nullptr)
        return registryRoot() + "/" + hive;
    return key->folder;
}

LSTATUS statusOfErrno(int error)
{
    // Every other error, ENOTDIR and ELOOP among them, reads as an absent key or value.
    return (error == EACCES || error == EPERM) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
}

LSTATUS readWholeFile(int fd, std::string &bytes)
{
    char chunk[4096];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got == 0)
            return ERROR_SUCCESS;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ERROR_ACCESS_DENIED;
        bytes.append(chunk, static_cast<size_t>(got));
    }
}

LSTATUS readValueFile(const std::string &path, std::string &bytes)
{
    // Never waits: a FIFO in the value's place opens at once, and is then no value.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return statusOfErrno(errno);
    struct stat info;
    LSTATUS status = ERROR_FILE_NOT_FOUND;
    // A folder or device in the value's place counts as no value.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        status = readWholeFile(fd, bytes);
    close(fd);
    return status;
}

} // namespace

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result)
{
    if (result == nullptr || key == nullptr)
        return ERROR_INVALID_HANDLE;
    std::string folder = keyFolder(key);
    // Example: HKEY_LOCAL_MACHINE with the subkey "SOFTWARE\\IVI\\ConfigurationServer" gives
    // "<root>/HKEY_LOCAL_MACHINE/" followed by the subkey as nativePath renders it.
    if (subKey != nullptr && subKey[0] != '\0') {
        folder += '/';
        folder += nativePath(subKey);
    }
    struct stat info;
    if (stat(folder.c_str(), &info) != 0)
        return statusOfErrno(errno);
    if (!S_ISDIR(info.st_mode))
        return ERROR_FILE_NOT_FOUND;
    // Both read and search permission are required to reach the value files inside the folder.
    if (access(folder.c_str(), R_OK | X_OK) != 0)
        return ERROR_ACCESS_DENIED;
    *result = new PosixRegistryKey{folder};
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize)
{
    if (key == nullptr)
        return ERROR_INVALID_HANDLE;
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr))
        return 87L; // invalid parameter, as on Windows
    // A null or empty value name reads the file "(Default)".
    const char *name = (valueName != nullptr && valueName[0] != '\0') ? valueName : "(Default)";
    std::string bytes;
    LSTATUS status = readValueFile(keyFolder(key) + "/" + name, bytes);
    if (status != ERROR_SUCCESS)
        return status;
    if (type != nullptr)
        *type = REG_SZ;
    // A string value is handed out with its terminating zero, as the registry stores it.
    DWORD needed = static_cast<DWORD>(bytes.size() + 1);
    // Without a size pointer the call only checks that the value exists and reports its type.
    if (dataSize == nullptr)
        return ERROR_SUCCESS;
    // When the buffer is too small nothing is copied, but *dataSize still receives the size
    // needed; with data null this is a plain size query.
    if (data != nullptr && *dataSize < needed)
        status = ERROR_MORE_DATA;
    else if (data != nullptr)
        std::memcpy(data, bytes.c_str(), needed);
    *dataSize = needed;
    return status;
}

LSTATUS RegCloseKey(HKEY key)
{
    if (key == nullptr)
        return ERROR_INVALID_HANDLE;
    // The predefined hives are not heap objects.
    if (hiveName(key) == nullptr)
        delete key;
    return ERROR_SUCCESS;
}
