// What tells one file, and one version of it, from another without reading it.
#include "host/file_identity.h"

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A failed stat() is only an expectation failure, so the case goes on with a zeroed struct and its
// later checks fail instead of the whole test stopping.
struct stat statOf(const std::string &path)
{
    struct stat info = {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// UTIME_OMIT leaves the access time as it is, so only the modification time changes, and it
// changes to the exact nanosecond given.
void setModified(const std::string &path, struct timespec when)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// sameFile is what isSameFileObject should answer for the two stat() results, and sameVersion is
// whether their fileIdentityOf values should compare equal.
struct IdentityCase {
    const char *what;
    // Changes the file "store.xml" that stat() saw first, and answers the path to stat again.
    std::function<std::string(const ScratchFolder &, const struct stat &)> change;
    bool sameFile;
    bool sameVersion;
};

const IdentityCase identityCases[] = {
    {"the same name again",
     [](const ScratchFolder &folder, const struct stat &) { return folder / "store.xml"; }, true,
     true},
    {"another name of the file",
     [](const ScratchFolder &folder, const struct stat &) {
         EXPECT_EQ(::link((folder / "store.xml").c_str(), (folder / "other.xml").c_str()), 0);
         return folder / "other.xml";
     },
     true, true},
    {"a file of the same size and time renamed in its place",
     [](const ScratchFolder &folder, const struct stat &first) {
         // The new content is the same eight bytes with the first time. After the rename, only the
         // file object differs, so neither file nor version may match.
         writeFile(folder / "new.xml", "<store/>");
         setModified(folder / "new.xml", first.st_mtim);
         EXPECT_EQ(::rename((folder / "new.xml").c_str(), (folder / "store.xml").c_str()), 0);
         return folder / "store.xml";
     },
     false, false},
    {"grown, its time put back",
     [](const ScratchFolder &folder, const struct stat &first) {
         // The content grows from 8 to 9 bytes and the time is put back. The file stays the same
         // object, so only the size tells the versions apart.
         writeFile(folder / "store.xml", "<store/>\n");
         setModified(folder / "store.xml", first.st_mtim);
         return folder / "store.xml";
     },
     true, false},
    {"rewritten at the same size a nanosecond later",
     [](const ScratchFolder &folder, const struct stat &first) {
         writeFile(folder / "store.xml", "<STORE/>");
         struct timespec later = first.st_mtim;
         // This steps one nanosecond with a carry, so a time of {5, 999999999} becomes {6, 0}.
         later.tv_nsec = later.tv_nsec == 999999999 ? 0 : later.tv_nsec + 1;
         later.tv_sec += later.tv_nsec == 0 ? 1 : 0;
         setModified(folder / "store.xml", later);
         return folder / "store.xml";
     },
     true, false},
};

TEST(FileIdentity, TellsFilesAndTheirVersionsApart)
{
    for (const IdentityCase &test : identityCases) {
        SCOPED_TRACE(test.what);
        // Each case gets a fresh folder, so a link or rename made by one case never reaches the
        // next.
        ScratchFolder folder;
        writeFile(folder / "store.xml", "<store/>");
        struct stat first = statOf(folder / "store.xml");
        // change runs only after the first stat() and is given its result, so that it can copy the
        // first modification time.
        struct stat second = statOf(test.change(folder, first));
        EXPECT_EQ(isSameFileObject(first, second), test.sameFile);
        EXPECT_EQ(fileIdentityOf(first) == fileIdentityOf(second), test.sameVersion);
    }
}

// A file may carry any time its file system holds, far before 1970 or past 2262 (where a count
// of nanoseconds in 64 bits ends).
TEST(FileIdentity, KeepsAnyTimeAFileMayCarry)
{
    // Every entry is set straight into a zeroed stat struct, with no file behind it. Only the
    // modification time must survive fileIdentityOf unchanged.
    const struct {
        std::int64_t seconds;
        std::int32_t nanoseconds;
    } times[] = {
        {0, 0},
        {1765670400, 123456789},
        {-1, 999999999},
        {-62135596800, 0},         // 0001-01-01
        {253402300799, 999999999}, // 9999-12-31 23:59:59
        {INT64_MAX, 999999999},
    };
    for (const auto &time : times) {
        struct stat info = {};
        info.st_mtim.tv_sec = static_cast<time_t>(time.seconds);
        info.st_mtim.tv_nsec = time.nanoseconds;
        FileTime kept = fileIdentityOf(info).modified;
        EXPECT_EQ(kept.seconds, time.seconds);
        EXPECT_EQ(kept.nanoseconds, time.nanoseconds);
    }
}

} // namespace
