// A folder's entries flushed to disk, so that a name made, renamed or removed in it survives a
// power loss; a file system that cannot flush a folder is no failure.
#include "host/folder_flush.h"

#include "scratch_folder.h"
#include "staged_calls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

FlushedFile fileAt(const std::string &path)
{
    struct stat info = {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The lowest descriptor free: the same after a call unless the call left one open.
int lowestFreeDescriptor()
{
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(fd);
    return fd;
}

TEST(FolderFlush, FlushesTheFolderItselfAndTellsARealFailure)
{
    const struct {
        const char *what;
        int systemAnswers; // the error of the folder's fsync(); 0 for none
        int failure;
    } cases[] = {
        {"a flush the disk takes", 0, 0},
        {"a file system that cannot flush a folder", EINVAL, 0},
        {"a file system without fsync", ENOTSUP, 0},
        {"a disk that fails", EIO, EIO},
        {"a full disk", ENOSPC, ENOSPC},
        {"a quota reached", EDQUOT, EDQUOT},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        ScratchFolder folder;
        int lowest = lowestFreeDescriptor();
        stageFlushes(test.systemAnswers);
        EXPECT_EQ(flushFolderEntries(folder.path.c_str()), test.failure);
        std::vector<FlushedFile> flushed = flushedFiles();
        stageFlushes(0);
        EXPECT_EQ(flushed, std::vector<FlushedFile>{fileAt(folder.path)});
        EXPECT_EQ(lowestFreeDescriptor(), lowest) << "a descriptor left open";
    }
}

TEST(FolderFlush, AFolderThatCannotBeOpenedIsAFailure)
{
    ScratchFolder folder;
    writeFile(folder / "store.xml", "<store/>");
    const struct {
        std::string path;
        int failure;
    } cases[] = {
        {folder / "missing", ENOENT},
        {folder / "store.xml", ENOTDIR},
    };
    int lowest = lowestFreeDescriptor();
    for (const auto &test : cases) {
        EXPECT_EQ(flushFolderEntries(test.path.c_str()), test.failure) << test.path;
    }
    EXPECT_EQ(lowestFreeDescriptor(), lowest) << "a descriptor left open";
}

} // namespace
