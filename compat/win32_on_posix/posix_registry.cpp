#include "win32_on_posix/posix_win32.h"

#include "host/file_reading.h"
#include "host/native_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct PosixRegistryKey {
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
    return (error == EACCES || error == EPERM) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
}

// A value file, open: anything but a regular file is no value. Never waits: a FIFO in the
// value's place opens at once.
LSTATUS openValueFile(const std::string &path, int &fd, off_t &size)
{
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return statusOfErrno(errno);
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        size = info.st_size;
        return ERROR_SUCCESS;
    }
    close(fd);
    return ERROR_FILE_NOT_FOUND;
}

// The size a string value needs, with its terminating zero, as far as a DWORD can tell it.
DWORD neededSize(off_t valueBytes)
{
    constexpr off_t most = 0xFFFFFFFF;
    return static_cast<DWORD>(valueBytes < most ? valueBytes + 1 : most);
}

// Reads the value into the caller's buffer of `capacity` bytes: at most that many, one more
// than its text may have, so that a value of any size costs no more than the buffer to find too
// long. A string value is handed out with its terminating zero, as the registry stores it.
LSTATUS readValueInto(int fd, off_t size, LPBYTE data, DWORD &capacity)
{
    auto *text = reinterpret_cast<char *>(data);
    ssize_t got = readUpTo(fd, text, capacity);
    if (got < 0)
        return ERROR_ACCESS_DENIED;
    if (static_cast<DWORD>(got) >= capacity) {
        capacity = std::max(neededSize(size), capacity + 1);
        return ERROR_MORE_DATA;
    }
    text[got] = '\0';
    capacity = static_cast<DWORD>(got) + 1;
    return ERROR_SUCCESS;
}

} // namespace

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result)
{
    if (result == nullptr || key == nullptr)
        return ERROR_INVALID_HANDLE;
    std::string folder = keyFolder(key);
    if (subKey != nullptr && subKey[0] != '\0') {
        folder += '/';
        folder += nativePath(subKey);
    }
    struct stat info;
    if (stat(folder.c_str(), &info) != 0)
        return statusOfErrno(errno);
    if (!S_ISDIR(info.st_mode))
        return ERROR_FILE_NOT_FOUND;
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
    const char *name = (valueName != nullptr && valueName[0] != '\0') ? valueName : "(Default)";
    int fd = -1;
    off_t size = 0;
    LSTATUS status = openValueFile(keyFolder(key) + "/" + name, fd, size);
    if (status != ERROR_SUCCESS)
        return status;
    if (type != nullptr)
        *type = REG_SZ;
    if (data != nullptr)
        status = readValueInto(fd, size, data, *dataSize);
    else if (dataSize != nullptr)
        *dataSize = neededSize(size);
    close(fd);
    return status;
}

LSTATUS RegCloseKey(HKEY key)
{
    if (key == nullptr)
        return ERROR_INVALID_HANDLE;
    if (hiveName(key) == nullptr)
        delete key;
    return ERROR_SUCCESS;
}
