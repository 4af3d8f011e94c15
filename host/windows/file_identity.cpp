#include "host/file_identity.h"

#include <windows.h>

namespace
{

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t fileTimeOf1970 = 116444736000000000LL;

std::uint64_t joinHalves(std::uint32_t high, std::uint32_t low)
{
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

} // namespace

FileTime fileTimeOf(std::uint32_t high, std::uint32_t low)
{
    // Counted in 100-nanosecond intervals, a FILETIME reaches past the year 30000: it fits in
    // int64_t, and so do the seconds of any of them.
    std::int64_t intervals = static_cast<std::int64_t>(joinHalves(high, low)) - fileTimeOf1970;
    std::int64_t seconds = intervals / 10000000;
    std::int64_t rest = intervals % 10000000;
    if (rest < 0) {
        --seconds;
        rest += 10000000;
    }
    return {seconds, static_cast<std::int32_t>(rest * 100)};
}

bool readFileIdentity(void *handle, FileIdentity &identity)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(static_cast<HANDLE>(handle), &info))
        return false;
    identity.device = info.dwVolumeSerialNumber;
    identity.fileId = joinHalves(info.nFileIndexHigh, info.nFileIndexLow);
    identity.size = joinHalves(info.nFileSizeHigh, info.nFileSizeLow);
    identity.modified =
        fileTimeOf(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    return true;
}
