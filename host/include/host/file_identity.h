// What tells one file, and one version of it, from another without reading it.
#ifndef KESTRUM_FILE_IDENTITY_H
#define KESTRUM_FILE_IDENTITY_H

#include <compare>
#include <cstdint>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

// A time of a file: seconds since 1970-01-01 UTC and the nanoseconds past them. A file may carry
// any time its file system holds (a bad clock, a file from elsewhere), far past the years that a
// count of nanoseconds in 64 bits reaches.
struct FileTime {
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;
    auto operator<=>(const FileTime &) const = default;
};

// Which file it is (device and inode; volume serial number and file index on Windows), the same
// for two names of one file, with its size and the time it was last written. A file made later
// may be given the number of one removed, so only all of them together tell a version apart.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t fileId = 0;
    std::uint64_t size = 0;
    FileTime modified;

    bool operator==(const FileIdentity &) const = default;
};

#if defined(_WIN32)
// A Windows FILETIME, its two halves given, as a FileTime.
FileTime fileTimeOf(std::uint32_t high, std::uint32_t low);

// The identity of an open file (a HANDLE); false when the system cannot tell it.
bool readFileIdentity(void *handle, FileIdentity &identity);
#else
FileIdentity fileIdentityOf(const struct stat &info);

// Whether the two are one file (device and inode), whatever became of it since.
bool isSameFileObject(const struct stat &left, const struct stat &right);
#endif

#endif
