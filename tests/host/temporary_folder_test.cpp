// A throwaway folder of this user's in the temporary folder: made only where no other user can
// move it aside, held from its making to its removal, and never followed out through a link.
#include "host/temporary_folder.h"

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Every folder made starts with this name, which is what anyMadeBelow looks for.
const char *const prefix = "kestrum-test-";
// Only root can chown a folder to this user, so the cases using it run only as root.
const uid_t anotherUser = 47104;

// Walks the whole tree below folder without following links and answers whether any entry's name
// starts with prefix; true means a made folder was left behind.
bool anyMadeBelow(const fs::path &folder)
{
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().starts_with(prefix))
            return true;
    return false;
}

// lstat, so a link is described as itself; a failure is reported and a zeroed stat comes back.
struct stat lstatOf(const std::string &path)
{
    struct stat info = {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

class TemporaryFolderTest : public ::testing::Test
{
  protected:
    ScratchFolder scratch;

    // The folders above the scratch folder are the machine's: where others may change them,
    // no folder can be made below, and the test has nothing to show.
    void SetUp() override
    {
        // Local to SetUp, so TMPDIR is put back before the test body runs, and each test sets it
        // again itself.
        ScopedVariable temporary("TMPDIR", scratch.path.string());
        // A folder made and removed at once as a probe; GTEST_SKIP in SetUp also skips the test
        // body.
        TemporaryFolder probe;
        TemporaryFolderError error;
        if (!makeTemporaryFolder(prefix, probe, error))
            GTEST_SKIP() << "no folder can be made in " << scratch.path << ": "
                         << error.faultyFolder << " fails";
        removeTemporaryFolder(probe);
    }
};

TEST_F(TemporaryFolderTest, MakesAFolderOfItsOwnAndRemovesItWhole)
{
    ScopedVariable temporary("TMPDIR", scratch.path.string());
    writeFile(scratch / "outside.xml", "<kept/>");
    fs::create_directory(scratch / "outside");
    writeFile(scratch / "outside/store.xml", "<kept/>");
    // A mask of 0277 takes away even the owner's write bit, yet every mask is expected to give
    // mode 0700.
    for (mode_t mask : {022, 0, 077, 0277}) {
        // Put back before the ASSERTs below, so a failed one does not leave the process with the
        // test's mask.
        mode_t old = ::umask(mask);
        TemporaryFolder folder;
        TemporaryFolderError error;
        bool made = makeTemporaryFolder(prefix, folder, error);
        ::umask(old);
        ASSERT_TRUE(made) << "umask " << mask << ": " << error.faultyFolder;
        ASSERT_TRUE(folder.path.starts_with(scratch / prefix)) << folder.path;
        struct stat info = lstatOf(folder.path);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // 07777 keeps the setuid, setgid and sticky bits in the comparison, so 0700 must be the
        // whole mode.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << "umask " << mask;
        EXPECT_EQ(info.st_uid, ::geteuid());

        std::string path;
        // Writing through the path pathOfEntry answers must land in folder.path/store.xml, as the
        // read by the plain path shows.
        ASSERT_TRUE(pathOfEntry(folder, "store.xml", path, error));
        writeFile(path, "<store/>");
        EXPECT_EQ(readFile(folder.path + "/store.xml"), "<store/>");
        // A message is expected to come back naming folder.path/store.xml where it named the path
        // pathOfEntry gave.
        EXPECT_EQ(withFolderPath(folder, "cannot save " + path + ": disk full"),
                  "cannot save " + folder.path + "/store.xml: disk full");

        fs::create_directories(folder.path + "/a/b");
        writeFile(folder.path + "/a/b/c.xml", "");
        // Links to a file and to a folder outside: removal is expected to take the links and the
        // nested tree but leave both targets and outside/store.xml.
        fs::create_symlink(scratch / "outside.xml", folder.path + "/file-link");
        fs::create_symlink(scratch / "outside", folder.path + "/folder-link");
        removeTemporaryFolder(folder);
        EXPECT_EQ(namesIn(scratch.path), (std::vector<std::string>{"outside", "outside.xml"}));
        EXPECT_EQ(namesIn(scratch / "outside"), std::vector<std::string>{"store.xml"});
    }
}

// The real case: /tmp as every machine has it, sticky, open to all and root's, below a root of
// root's that no one else may write.
TEST(TemporaryFolder, IsMadeInTheMachinesTemporaryFolder)
{
    // Only a / owned by root with no group or other write, and a /tmp owned by root with mode
    // exactly 01777 (sticky and open to all), count as the usual layout.
    struct stat root = lstatOf("/");
    struct stat temporary = lstatOf("/tmp");
    if (root.st_uid != 0 || (root.st_mode & 022) != 0 || temporary.st_uid != 0 ||
        (temporary.st_mode & 07777) != 01777)
        GTEST_SKIP() << "/ or /tmp is not as on every machine";
    // Unset, so the default temporary folder is used, which the test expects to be /tmp.
    ScopedVariable unset("TMPDIR", std::nullopt);
    TemporaryFolder folder;
    TemporaryFolderError error;
    ASSERT_TRUE(makeTemporaryFolder(prefix, folder, error)) << error.faultyFolder;
    EXPECT_TRUE(folder.path.starts_with(std::string("/tmp/") + prefix)) << folder.path;
    removeTemporaryFolder(folder);
    EXPECT_FALSE(fs::exists(folder.path));
}

// One layout of TMPDIR. fault is the error expected, with none meaning the folder is made.
// faultyFolder names, within the scratch folder, the folder the error must point at, which may be
// a parent of TMPDIR.
struct TemporaryFolderCase {
    const char *what;
    // Lays out the temporary folder in the scratch folder, answers its path.
    std::function<std::string(const ScratchFolder &)> layOut;
    FolderFault fault;
    const char *faultyFolder; // in the scratch folder
    bool onlyRoot;            // gives a folder to another user
};

// Gives the folder an access control list that lets another user write in it; false where the
// file system has none.
bool letAnotherUserWrite(const std::string &folder)
{
    // The owner and the named user, the same id as anotherUser, get rwx, and the group and others
    // get nothing; mask rwx keeps the named entry in effect.
    acl_t list = ::acl_from_text("user::rwx\nuser:47104:rwx\ngroup::---\nmask::rwx\nother::---\n");
    int set = list != nullptr ? ::acl_set_file(folder.c_str(), ACL_TYPE_ACCESS, list) : -1;
    ::acl_free(list);
    // False when the text cannot be parsed or the list cannot be set.
    return set == 0;
}

// chmod after creating, so the mode is exact whatever the umask; answers the full path.
std::string folderOf(const ScratchFolder &scratch, const std::string &name, mode_t mode)
{
    fs::create_directories(scratch / name);
    EXPECT_EQ(::chmod((scratch / name).c_str(), mode), 0);
    return scratch / name;
}

// Accepted: a folder of ours at 0755, a sticky 01777 one, and a link to one of ours. Refused as
// othersMayRename: 0777 without the sticky bit, group write, a parent open to all, or an ACL
// granting write. Also refused: a file, a missing folder, and another user's folder or parent.
const TemporaryFolderCase temporaryFolderCases[] = {
    {"a folder of ours that others may read",
     [](const ScratchFolder &s) { return folderOf(s, "tmp", 0755); }, FolderFault::none, "", false},
    {"a sticky folder open to all, as /tmp is",
     [](const ScratchFolder &s) { return folderOf(s, "tmp", 01777); }, FolderFault::none, "",
     false},
    {"a link to a folder of ours",
     [](const ScratchFolder &s) {
         fs::create_symlink(folderOf(s, "real", 0700), s / "tmp");
         return s / "tmp";
     },
     FolderFault::none, "", false},
    {"a folder open to all, not sticky",
     [](const ScratchFolder &s) { return folderOf(s, "tmp", 0777); }, FolderFault::othersMayRename,
     "tmp", false},
    {"a folder its group may write",
     [](const ScratchFolder &s) { return folderOf(s, "tmp", 0770); }, FolderFault::othersMayRename,
     "tmp", false},
    {"a folder of ours below one open to all",
     [](const ScratchFolder &s) {
         folderOf(s, "open", 0777);
         return folderOf(s, "open/tmp", 0700);
     },
     FolderFault::othersMayRename, "open", false},
    {"a folder whose access control list lets another user write",
     [](const ScratchFolder &s) {
         std::string folder = folderOf(s, "tmp", 0700);
         // An empty path marks a file system without access control lists, and the loop skips it.
         return letAnotherUserWrite(folder) ? folder : "";
     },
     FolderFault::othersMayRename, "tmp", false},
    {"a file",
     [](const ScratchFolder &s) {
         writeFile(s / "tmp", "");
         return s / "tmp";
     },
     FolderFault::notAFolder, "tmp", false},
    {"a folder that is not there", [](const ScratchFolder &s) { return s / "tmp"; },
     FolderFault::systemError, "tmp", false},
    {"another user's folder",
     [](const ScratchFolder &s) {
         std::string folder = folderOf(s, "tmp", 0700);
         EXPECT_EQ(::chown(folder.c_str(), anotherUser, anotherUser), 0);
         return folder;
     },
     FolderFault::ownedByAnotherUser, "tmp", true},
    {"a folder of ours below another user's",
     [](const ScratchFolder &s) {
         std::string theirs = folderOf(s, "theirs", 0755);
         EXPECT_EQ(::chown(theirs.c_str(), anotherUser, anotherUser), 0);
         return folderOf(s, "theirs/tmp", 0700);
     },
     FolderFault::ownedByAnotherUser, "theirs", true},
};

TEST_F(TemporaryFolderTest, IsMadeOnlyWhereNoOtherUserCanMoveIt)
{
    for (const TemporaryFolderCase &test : temporaryFolderCases) {
        SCOPED_TRACE(test.what);
        if (test.onlyRoot && ::geteuid() != 0)
            continue; // only root may give a folder to another user
        // A fresh place for each case, so no case sees another's folders.
        ScratchFolder place;
        std::string temporaryPath = test.layOut(place);
        if (temporaryPath.empty())
            continue; // the file system has no access control lists
        ScopedVariable temporary("TMPDIR", temporaryPath);
        TemporaryFolder folder;
        TemporaryFolderError error;
        bool made = makeTemporaryFolder(prefix, folder, error);
        EXPECT_EQ(made, test.fault == FolderFault::none);
        EXPECT_EQ(error.fault, test.fault);
        if (made) {
            EXPECT_EQ(lstatOf(folder.path).st_mode & 07777, 0700u);
            // The made folder's real parent is the real temporary folder, also when TMPDIR is a
            // link.
            EXPECT_EQ(fs::canonical(folder.path).parent_path(), fs::canonical(temporaryPath));
            removeTemporaryFolder(folder);
            EXPECT_FALSE(anyMadeBelow(place.path));
            continue;
        }
        // The error keeps TMPDIR as given and names the faulty folder separately, which is a
        // parent in the "open" and "theirs" cases.
        EXPECT_EQ(error.temporaryFolder, temporaryPath);
        EXPECT_EQ(error.faultyFolder, place / test.faultyFolder);
        if (test.fault == FolderFault::othersMayRename) {
            // The mode reported is the faulty folder's permission bits, as lstat now shows them.
            EXPECT_EQ(error.mode, lstatOf(place / test.faultyFolder).st_mode & 07777);
        }
        if (test.fault == FolderFault::ownedByAnotherUser) {
            EXPECT_EQ(error.owner, anotherUser);
        }
        if (test.fault == FolderFault::systemError) {
            // error.error is compared as unsigned long, hence the cast.
            EXPECT_EQ(error.error, static_cast<unsigned long>(ENOENT));
        }
        // A refused case leaves nothing made behind.
        EXPECT_FALSE(anyMadeBelow(place.path));
    }
}

// Another program renames the folder aside and puts its own in its place, holding a link to a
// file of the user's: nothing reaches through it any more.
TEST_F(TemporaryFolderTest, AFolderMovedAsideIsNoLongerUsed)
{
    const struct {
        const char *what;
        std::function<void(const std::string &)> replace;
    } cases[] = {
        {"a folder put in its place",
         [](const std::string &path) {
             fs::create_directory(path);
             // The link stands where the saved file would go and points at mine.xml, so reaching
             // through the path would write over the user's file.
             fs::create_symlink(fs::path(path).parent_path() / "mine.xml", path + "/store.xml");
         }},
        {"an empty folder put in its place",
         [](const std::string &path) { fs::create_directory(path); }},
        {"a link put in its place",
         [](const std::string &path) {
             fs::path elsewhere = fs::path(path).parent_path() / "elsewhere";
             fs::create_directory(elsewhere);
             fs::create_symlink(elsewhere, path);
         }},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        ScratchFolder place;
        ScopedVariable temporary("TMPDIR", place.path.string());
        writeFile(place / "mine.xml", "<mine/>");
        TemporaryFolder folder;
        TemporaryFolderError error;
        ASSERT_TRUE(makeTemporaryFolder(prefix, folder, error));
        // Put in before the move, so that the emptied "aside" folder later shows removal still
        // reached the folder that was made.
        writeFile(folder.path + "/partial.xml", "");
        // The folder itself moves to "aside", and folder.path now names whatever replace puts
        // there.
        fs::rename(folder.path, place / "aside");
        test.replace(folder.path);
        // The layout after the swap, which removal must leave exactly as it is.
        std::vector<std::string> laidOut = namesIn(place.path);

        std::string path;
        EXPECT_FALSE(pathOfEntry(folder, "store.xml", path, error));
        // Refused as moved, naming the path the folder was made at.
        EXPECT_EQ(error.fault, FolderFault::moved);
        EXPECT_EQ(error.faultyFolder, folder.path);
        removeTemporaryFolder(folder);
        EXPECT_EQ(namesIn(place.path), laidOut);
        EXPECT_EQ(readFile(place / "mine.xml"), "<mine/>");
        // The folder that was made, now "aside", is expected to be emptied, while "aside" itself
        // stays.
        EXPECT_EQ(namesIn(place / "aside"), std::vector<std::string>{});
    }
}

TEST_F(TemporaryFolderTest, AnEntryIsReachedOnlyWhenItIsAFileOrNotThere)
{
    ScopedVariable temporary("TMPDIR", scratch.path.string());
    writeFile(scratch / "mine.xml", "<mine/>");
    TemporaryFolder folder;
    TemporaryFolderError error;
    ASSERT_TRUE(makeTemporaryFolder(prefix, folder, error));
    const std::string in = folder.path + "/";
    writeFile(in + "file.xml", "");
    fs::create_symlink(scratch / "mine.xml", in + "link.xml");
    fs::create_symlink(scratch / "missing.xml", in + "dangling.xml");
    fs::create_directory(in + "folder.xml");
    ASSERT_EQ(::mkfifo((in + "fifo.xml").c_str(), 0600), 0);
    // Only a regular file or a name not there is reached. A link, whether it points at a file or
    // at nothing, a folder and a fifo are refused as entryNotAFile, naming the entry.
    const struct {
        const char *name;
        bool reached;
    } cases[] = {
        {"file.xml", true},      {"missing.xml", true}, {"link.xml", false},
        {"dangling.xml", false}, {"folder.xml", false}, {"fifo.xml", false},
    };
    for (const auto &test : cases) {
        std::string path;
        EXPECT_EQ(pathOfEntry(folder, test.name, path, error), test.reached) << test.name;
        if (!test.reached) {
            EXPECT_EQ(error.fault, FolderFault::entryNotAFile) << test.name;
            EXPECT_EQ(error.faultyFolder, in + test.name);
        }
    }
    removeTemporaryFolder(folder);
    // Only mine.xml remains and still holds its text, so removal did not follow link.xml.
    EXPECT_EQ(namesIn(scratch.path), std::vector<std::string>{"mine.xml"});
    EXPECT_EQ(readFile(scratch / "mine.xml"), "<mine/>");
}

} // namespace
