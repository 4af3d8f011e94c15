// Side files locked by their writer for their whole life: a clean-up removes one only when no
// writer holds it, and never anything but a regular file.
#include "host/locked_side_file.h"

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

TEST(LockedSideFile, ANameTakenIsRefused)
{
    ScratchFolder folder;
    std::string path = folder / ".store.xml.1.1.tmp";
    // The first descriptor stays open while the same name is tried again.
    int fd = createLockedSideFile(path, O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Cleared so that EEXIST can only come from the second call.
    errno = 0;
    EXPECT_EQ(createLockedSideFile(path, O_WRONLY, 0600), -1);
    EXPECT_EQ(errno, EEXIST);
    ::close(fd);
}

TEST(LockedSideFile, ACleanUpRemovesOnlyFilesNoWriterHolds)
{
    ScratchFolder folder;
    writeFile(folder / "store.xml", "<store/>");
    // "written" is held by its creator's descriptor, "held" by an exclusive flock on a plain open,
    // and "left" by nothing; the folder, the link, the fifo and the missing name are no regular
    // files at all.
    int writer = createLockedSideFile(folder / "written", O_WRONLY, 0600);
    ASSERT_GE(writer, 0);
    writeFile(folder / "left", "");
    writeFile(folder / "held", "");
    int holder = ::open((folder / "held").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    fs::create_directory(folder / "folder");
    // The link points at store.xml, whose contents are checked afterwards, so removal must not
    // reach through it.
    fs::create_symlink(folder / "store.xml", folder / "link");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);

    for (const char *name : {"written", "left", "held", "folder", "link", "fifo", "missing"})
        removeUnlockedSideFile(folder.path.string(), name);
    // Only "left" is gone, and the missing name is passed over without a failure.
    EXPECT_EQ(namesIn(folder.path),
              (std::vector<std::string>{"fifo", "folder", "held", "link", "store.xml", "written"}));
    EXPECT_EQ(readFile(folder / "store.xml"), "<store/>");

    ::close(writer);
    ::close(holder);
    // With both descriptors closed their locks are gone, so this pass is expected to remove both
    // files.
    for (const char *name : {"written", "held"})
        removeUnlockedSideFile(folder.path.string(), name);
    EXPECT_EQ(namesIn(folder.path),
              (std::vector<std::string>{"fifo", "folder", "link", "store.xml"}));
}

TEST(LockedSideFile, TheNameLimitIsTheFileSystemsWithin255Bytes)
{
    ScratchFolder folder;
    // The limit must lie between 1 and 255 bytes, a name of exactly that length must be creatable,
    // and a folder that does not exist answers 255.
    std::size_t limit = nameLengthLimitOf(folder.path.string());
    ASSERT_GT(limit, 0u);
    EXPECT_LE(limit, 255u);
    int fd = createLockedSideFile(folder / std::string(limit, 'n'), O_WRONLY, 0600);
    EXPECT_GE(fd, 0) << "a name of " << limit << " bytes";
    ::close(fd);
    EXPECT_EQ(nameLengthLimitOf(folder / "missing"), 255u);
}

} // namespace
