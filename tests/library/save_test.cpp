// Saving: atomic replace, temporary files, permissions, links, read-only files, lost updates,
// and the Windows-style path mapping.
#include "dead_process.h"
#include "library_fixture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// The exact text the writer uses for a module with a name and nothing else. holds() searches the
// saved file for it, so it depends on the " />" form.
std::string savedWith(const char *moduleName)
{
    return "<SoftwareModule name=\"" + std::string(moduleName) + "\" />";
}

bool holds(const std::string &path, const char *moduleName)
{
    return readFile(path).find(savedWith(moduleName)) != std::string::npos;
}

// A Unix domain socket bound at the path, as a server would leave it.
bool makeSocket(const std::string &path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path)
        return false;
    // Copies the terminator too. The size check above guarantees the path and its terminator fit
    // sun_path.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Binding creates the socket node in the file system. The node stays after the descriptor is
    // closed.
    bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// The access control list of the file, in the long text form.
std::string accessControlList(const std::string &path)
{
    // On failure the error text is returned, so a failed comparison shows why the list could not
    // be read.
    acl_t list = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (list == nullptr)
        return std::strerror(errno);
    // acl_to_text gives the long form, one entry per line. Both the text and the list are freed
    // with acl_free.
    char *text = ::acl_to_text(list, nullptr);
    std::string result = text != nullptr ? text : "";
    ::acl_free(text);
    ::acl_free(list);
    return result;
}

TEST(Save, ReplacesTheFileAndLeavesNoTemporaryFile)
{
    TempFolder folder;
    std::string path = folder / "store.xml";
    Store store = newStore();
    // The first save creates the file and the second replaces it.
    ASSERT_EQ(IviConfig_Serialize(store.config, path.c_str()), IVICONFIG_SUCCESS);
    createModule(store, "added");
    ASSERT_EQ(IviConfig_Serialize(store.config, path.c_str()), IVICONFIG_SUCCESS);
    EXPECT_TRUE(holds(path, "added"));
    // Only the target is left, with no temporary file beside it.
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"store.xml"});
    closeStore(store);
}

// A temporary file is stale when no save holds it, whatever process id its name gives: one of
// a process that has ended may be another host's live save, one of a running process may be
// what a save of another host, or another PID namespace, left.
TEST(Save, RemovesOnlyTheTemporaryFilesNoSaveHolds)
{
    TempFolder folder;
    std::string path = folder / "store.xml";
    // The temporary names follow the pattern ".<target>.<pid>.1.tmp". The held file carries an
    // ended process's id but will be locked.
    std::string held = ".store.xml." + std::to_string(deadProcessId()) + ".1.tmp";
    // The stale file carries the id of the running parent process but no lock.
    std::string stale = ".store.xml." + std::to_string(::getppid()) + ".1.tmp";
    // This one belongs to another target, so a save of store.xml must leave it alone.
    std::string otherTarget = ".other.xml." + std::to_string(deadProcessId()) + ".1.tmp";
    for (const std::string &name : {held, stale, otherTarget})
        writeFile(folder / name, "partial");
    int holder = ::open((folder / held).c_str(), O_WRONLY);
    ASSERT_GE(holder, 0);
    // The exclusive flock is what marks the file as held by a save.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    Store store = newStore();
    ASSERT_EQ(IviConfig_Serialize(store.config, path.c_str()), IVICONFIG_SUCCESS);
    // held and otherTarget survive and stale is removed. The list is sorted, matching the sorted
    // list at the end of the other folder tests.
    std::vector<std::string> expected{held, otherTarget, "store.xml"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderEntries(folder.path), expected);

    ::close(holder);
    ASSERT_EQ(IviConfig_Serialize(store.config, path.c_str()), IVICONFIG_SUCCESS);
    // The next save removes the formerly held file too.
    EXPECT_EQ(folderEntries(folder.path), (std::vector<std::string>{otherTarget, "store.xml"}));
    closeStore(store);
}

// The temporary file's name adds to the target's name; it must fit the file system's limit
// (255 bytes here) however long the target's name is, and a save must still find the temporary
// files that an ended save of the same file left, and only those.
TEST(Save, AFileMayHaveANameAsLongAsTheFileSystemAllows)
{
    std::string accented;
    // Adds two-byte sequences while the size stays within 254. Trace: at 252 bytes the next pair
    // makes 254; at 254 a pair would make 256, so the loop stops, and the x brings it to 255
    // bytes.
    while (accented.size() + 2 <= 254)
        accented += "\xc3\xa9";
    // Names of 218, 243, 255 and 255 bytes. The last is 255 bytes made of multi-byte characters.
    const std::string names[] = {std::string(218, 'a'), std::string(243, 'b'),
                                 std::string(255, 'c'), accented + "x"};
    for (const std::string &name : names) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        TempFolder folder;
        std::string path = folder / name;
        Store store = newStore();
        ASSERT_EQ(IviConfig_Serialize(store.config, path.c_str()), IVICONFIG_SUCCESS)
            << lastError();
        createModule(store, "second");
        // The second save has to replace the first file and remove its own temporary file despite
        // the long name.
        ASSERT_EQ(IviConfig_Serialize(store.config, path.c_str()), IVICONFIG_SUCCESS)
            << lastError();
        EXPECT_TRUE(holds(path, "second"));
        // No temporary file is left beside the long name.
        EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{name});
        closeStore(store);
    }
}

TEST(Save, KeepsTheAccessControlListAndTheUserAttributesOfTheReplacedFile)
{
    TempFolder folder;
    std::string path = folder / "master.xml";
    Store store = newStore();
    ASSERT_EQ(IviConfig_Serialize(store.config, path.c_str()), IVICONFIG_SUCCESS);
    // Besides the owner, group and other entries, the list has a named-user entry and a mask, so
    // it cannot be shown by permission bits alone.
    const char *granted = "user::rw-\nuser:47104:rw-\ngroup::r--\nmask::rw-\nother::r--\n";
    acl_t list = ::acl_from_text(granted);
    ASSERT_NE(list, nullptr);
    int set = ::acl_set_file(path.c_str(), ACL_TYPE_ACCESS, list);
    ::acl_free(list);
    // The test is skipped, not failed, on a file system without access control lists.
    if (set != 0 && (errno == ENOTSUP || errno == EOPNOTSUPP))
        GTEST_SKIP() << "the file system of " << folder.path << " has no access control lists";
    ASSERT_EQ(set, 0) << std::strerror(errno);
    // A user attribute with a 7-byte value.
    ASSERT_EQ(::setxattr(path.c_str(), "user.station", "bench 3", 7, 0), 0) << std::strerror(errno);

    createModule(store, "after");
    ASSERT_EQ(IviConfig_Serialize(store.config, path.c_str()), IVICONFIG_SUCCESS) << lastError();
    EXPECT_TRUE(holds(path, "after"));
    // After the replacement the list reads back as exactly the same text.
    EXPECT_EQ(accessControlList(path), granted);
    // The buffer is zero-filled, so the 7 bytes read in are followed by a terminator.
    char value[16] = "";
    EXPECT_EQ(::getxattr(path.c_str(), "user.station", value, sizeof value), 7);
    EXPECT_STREQ(value, "bench 3");
    closeStore(store);
}

TEST(Save, KeepsPermissionBitsAndReplacesTheFileALinkPointsTo)
{
    TempFolder folder;
    std::string real = folder / "real.xml";
    std::string link = folder / "link.xml";
    Store store = newStore();
    ASSERT_EQ(IviConfig_Serialize(store.config, real.c_str()), IVICONFIG_SUCCESS);
    // 0640 differs from the mode a new file would get, so keeping it has to be shown.
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    // The link target is relative and resolves against the link's own folder.
    ASSERT_EQ(::symlink("real.xml", link.c_str()), 0);
    createModule(store, "through-link");
    ASSERT_EQ(IviConfig_Serialize(store.config, link.c_str()), IVICONFIG_SUCCESS);

    // The link is still a link: the save replaced the file it points to, not the link.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(holds(real, "through-link"));
    struct stat info;
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    // The mask 07777 covers the set-id and sticky bits as well as the permission bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    closeStore(store);
}

TEST(Save, KeepsTheOwnerOfTheReplacedFileWhenAllowedToGiveItAway)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a privileged process may give a file to another owner";
    TempFolder folder;
    std::string path = folder / "owned.xml";
    Store store = newStore();
    ASSERT_EQ(IviConfig_Serialize(store.config, path.c_str()), IVICONFIG_SUCCESS);
    // The file is given to owner and group ids other than the test's own.
    ASSERT_EQ(::chown(path.c_str(), 12345, 23456), 0);
    createModule(store, "after");
    ASSERT_EQ(IviConfig_Serialize(store.config, path.c_str()), IVICONFIG_SUCCESS);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The replacement keeps both the owner and the group.
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 23456u);
    EXPECT_TRUE(holds(path, "after"));
    closeStore(store);
}

TEST(Save, RefusesReadOnlyFilesFoldersAndMissingFolders)
{
    TempFolder folder;
    std::string path = folder / "master.xml";
    Store store = newStore();
    ASSERT_EQ(IviConfig_Serialize(store.config, path.c_str()), IVICONFIG_SUCCESS);
    std::string before = readFile(path);
    // Read-only for every class of user.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    createModule(store, "new");
    EXPECT_EQ(IviConfig_Serialize(store.config, path.c_str()), IVICONFIG_ERROR_FILE_WRITE);
    EXPECT_EQ(lastError(), "IviConfig_Serialize: '" + path + "' is read-only");
    // The refused save leaves the old content in place.
    EXPECT_EQ(readFile(path), before);

    // A folder given as the target is refused with its own message.
    EXPECT_EQ(IviConfig_Serialize(store.config, folder.path.c_str()), IVICONFIG_ERROR_FILE_WRITE);
    EXPECT_EQ(lastError(), "IviConfig_Serialize: '" + folder.path + "' is a folder");
    // The parent folder does not exist.
    std::string nowhere = folder / "missing/store.xml";
    EXPECT_EQ(IviConfig_Serialize(store.config, nowhere.c_str()), IVICONFIG_ERROR_FILE_WRITE);
    // The message adds the system's error text to the path.
    EXPECT_EQ(lastError(),
              "IviConfig_Serialize: cannot save to '" + nowhere + "': No such file or directory");
    // None of the failed saves left a temporary file or anything else behind.
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"master.xml"});
    closeStore(store);
}

// A pipe, a socket or a device at the target is never replaced by a file, nor is one that a
// symbolic link points to.
TEST(Save, RefusesToReplaceWhatIsNotARegularFile)
{
    TempFolder folder;
    struct Node {
        std::string name;
        mode_t kind;
    };
    // Each node with the file type it must still have after the refused saves.
    std::vector<Node> nodes = {{"pipe.xml", S_IFIFO}, {"socket.xml", S_IFSOCK}};
    ASSERT_EQ(::mkfifo((folder / "pipe.xml").c_str(), 0666), 0);
    ASSERT_TRUE(makeSocket(folder / "socket.xml"));
    // Only a privileged process may make a device node: one like /dev/null.
    if (::mknod((folder / "device.xml").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
        nodes.push_back({"device.xml", S_IFCHR});
    else
        std::printf("note: no device node made (%s); the case is left out\n", std::strerror(errno));
    // A link to the pipe, so the check also covers what a link points to.
    ASSERT_EQ(::symlink("pipe.xml", (folder / "link.xml").c_str()), 0);

    Store store = newStore();
    createModule(store, "never-saved");
    std::vector<std::string> names = {"link.xml"};
    for (const Node &node : nodes)
        names.push_back(node.name);
    // Sorted, for the comparison with the folder's entries below.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        std::string path = folder / name;
        EXPECT_EQ(IviConfig_Serialize(store.config, path.c_str()), IVICONFIG_ERROR_FILE_WRITE);
        // The message gives the path as passed, so for the link it is the link's path.
        EXPECT_EQ(lastError(), "IviConfig_Serialize: '" + path + "' is not a regular file");
    }
    for (const Node &node : nodes) {
        struct stat info;
        // lstat looks at the node itself and shows that it kept its type.
        ASSERT_EQ(::lstat((folder / node.name).c_str(), &info), 0) << node.name;
        EXPECT_EQ(info.st_mode & S_IFMT, node.kind) << node.name;
    }
    EXPECT_TRUE(fs::is_symlink(folder / "link.xml"));
    // No file was created beside any of the nodes.
    EXPECT_EQ(folderEntries(folder.path), names);
    closeStore(store);
}

TEST(Save, RefusesToOverwriteAFileAnotherProgramChanged)
{
    TempFolder folder;
    std::string path = folder / "master.xml";
    Store writer = newStore();
    ASSERT_EQ(IviConfig_Serialize(writer.config, path.c_str()), IVICONFIG_SUCCESS);
    // The file now exists with a known content, ready for the two loads below.
    closeStore(writer);

    Store mine = loadStore(path);
    // Both stores load the same file and each keeps what it loaded.
    Store theirs = loadStore(path);
    createModule(theirs, "theirs");
    // Their save changes the file after my store loaded it.
    ASSERT_EQ(IviConfig_Serialize(theirs.config, path.c_str()), IVICONFIG_SUCCESS);

    createModule(mine, "mine");
    // My save would overwrite their change, so it is refused.
    EXPECT_EQ(IviConfig_Serialize(mine.config, path.c_str()), IVICONFIG_ERROR_FILE_CHANGED);
    EXPECT_EQ(lastError(), "IviConfig_Serialize: '" + path +
                               "' was changed by another program since it was loaded");
    // Their module is still in the file.
    EXPECT_TRUE(holds(path, "theirs"));

    // The saver's own identity follows its saves: it may save again.
    createModule(theirs, "again");
    // Their last save is now what their store holds as loaded, so its next save is not taken for
    // another program's change.
    EXPECT_EQ(IviConfig_Serialize(theirs.config, path.c_str()), IVICONFIG_SUCCESS);
    // A copy elsewhere is no lost update.
    EXPECT_EQ(IviConfig_Serialize(mine.config, (folder / "copy.xml").c_str()), IVICONFIG_SUCCESS);
    closeStore(mine);
    closeStore(theirs);
}

TEST(Save, NoticesAChangeThatKeepsSizeAndTime)
{
    TempFolder folder;
    std::string path = folder / "master.xml";
    Store store = newStore();
    createModule(store, "aaaa");
    ASSERT_EQ(IviConfig_Serialize(store.config, path.c_str()), IVICONFIG_SUCCESS);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    std::string content = readFile(path);
    // Same-length text, so the file size does not change.
    content.replace(content.find("aaaa"), 4, "bbbb");
    writeFile(path, content);
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    // Restores the access and modification times, so neither the size nor the modification time
    // shows the change.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    // The change is still noticed, so the check does not rest on the size and the modification
    // time alone.
    EXPECT_EQ(IviConfig_Serialize(store.config, path.c_str()), IVICONFIG_ERROR_FILE_CHANGED);
    // The refused save leaves the other program's content in the file.
    EXPECT_NE(readFile(path).find("bbbb"), std::string::npos);
    closeStore(store);
}

TEST(Save, RefusesWhenTheLoadedFileWasRemoved)
{
    TempFolder folder;
    std::string path = folder / "master.xml";
    Store store = newStore();
    // After this save the store holds the file as its loaded file.
    ASSERT_EQ(IviConfig_Serialize(store.config, path.c_str()), IVICONFIG_SUCCESS);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    // The file has gone since the store's save, so the save is refused instead of creating it
    // again.
    EXPECT_EQ(IviConfig_Serialize(store.config, path.c_str()), IVICONFIG_ERROR_FILE_CHANGED);
    EXPECT_EQ(lastError(), "IviConfig_Serialize: '" + path +
                               "' was removed by another program since it was loaded");
    closeStore(store);
}

TEST(PathMapping, DriveLetterPathsLandUnderTheDriveRoot)
{
    TempFolder folder;
    // Drive-letter paths are mapped under this folder for as long as the variable is set.
    ASSERT_EQ(::setenv("IVI_DRIVE_ROOT", folder.path.c_str(), 1), 0);
    // The drive letter C maps to a lowercase "c" folder under the root. Trace:
    // C:\ProgramData\IVI\store.xml becomes <root>/c/ProgramData/IVI/store.xml.
    fs::create_directories(folder / "c/ProgramData/IVI");
    Store store = newStore();
    createModule(store, "mapped");
    const char *windowsPath = "C:\\ProgramData\\IVI\\store.xml";
    EXPECT_EQ(IviConfig_Serialize(store.config, windowsPath), IVICONFIG_SUCCESS) << lastError();
    EXPECT_TRUE(holds(folder / "c/ProgramData/IVI/store.xml", "mapped"));
    // Loading through the same drive-letter path reaches the same file.
    Store loaded = loadStore(windowsPath);
    EXPECT_NE(moduleNamed(loaded, "mapped"), 0u);

    // Errors show the path as the caller gave it.
    EXPECT_EQ(IviConfig_Deserialize(loaded.config, "D:\\none.xml"), IVICONFIG_ERROR_FILE_READ);
    // The message quotes the path with its drive letter and backslashes, not the mapped path.
    EXPECT_EQ(lastError(),
              "IviConfig_Deserialize: cannot open 'D:\\none.xml': No such file or directory");
    ::unsetenv("IVI_DRIVE_ROOT");
    closeStore(store);
    closeStore(loaded);
}

} // namespace
