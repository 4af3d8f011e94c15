// CopyFileA's temporary copies: named within the file system's limit, and cleared away only
// when no process is making them any more, whichever process ids the processes see.
#include "dead_process.h"
#include "temporary_folder_test.h"
#include "win32_on_posix/partial_copies.h"
#include "win32_on_posix/posix_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

std::vector<std::string> namesIn(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `work` in a process of a new PID namespace, as in a container, where none of this
// machine's other processes has the id it has here; answers its exit status, or -1 when the
// namespace cannot be made (only a privileged process may).
template <typename Work> int runInNewPidNamespace(Work work)
{
    pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWPID) != 0)
            ::_exit(100);
        pid_t inside = ::fork();
        if (inside == 0)
            ::_exit(work());
        int status = 0;
        ::waitpid(inside, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 101);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 101;
    return code == 100 ? -1 : code;
}

class PartialCopiesTest : public TemporaryFolderTest
{
  protected:
    fs::path source;

    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        source = folder / "source.xml";
        std::ofstream(source, std::ios::binary) << "<ConfigurationStore/>";
        fs::create_directories(folder / "backups");
    }

    BOOL copyTo(const std::string &name) const
    {
        return CopyFileA(source.c_str(), (folder / "backups" / name).c_str(), TRUE);
    }
};

TEST_F(PartialCopiesTest, ACopyClearsTheTemporaryCopiesNoProcessHolds)
{
    fs::path backups = folder / "backups";
    // One that a process still writes, though its name gives a process id that has ended; one
    // that no process holds, though its name gives that of a running process (this one's
    // parent, or one of another host); and a file that is no temporary copy.
    std::string held =
        ".IviConfigurationStore-1.bak." + std::to_string(deadProcessId()) + ".1.partial";
    std::string stale =
        ".IviConfigurationStore-2.bak." + std::to_string(::getppid()) + ".1.partial";
    for (const std::string &name : {held, stale, std::string("notes.1.2.partial")})
        std::ofstream(backups / name) << "part";
    int holder = ::open((backups / held).c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    ASSERT_TRUE(copyTo("IviConfigurationStore-3.bak"));
    EXPECT_EQ(namesIn(backups),
              (std::vector<std::string>{held, "IviConfigurationStore-3.bak", "notes.1.2.partial"}));
    ::close(holder);
    ASSERT_TRUE(copyTo("IviConfigurationStore-4.bak"));
    EXPECT_EQ(namesIn(backups),
              (std::vector<std::string>{"IviConfigurationStore-3.bak",
                                        "IviConfigurationStore-4.bak", "notes.1.2.partial"}));
}

// A copy made in a container, where the process id in the name of another process's temporary
// copy names no process, leaves that copy alone while it is being made.
TEST_F(PartialCopiesTest, ACopyInAnotherPidNamespaceLeavesALiveCopyAlone)
{
    std::string live;
    int fd =
        createPartialCopy((folder / "backups/IviConfigurationStore-1.bak").string(), 0644, live);
    ASSERT_GE(fd, 0);
    int status =
        runInNewPidNamespace([&] { return copyTo("IviConfigurationStore-2.bak") ? 0 : 1; });
    if (status == -1) {
        ::close(fd);
        GTEST_SKIP() << "this process may not make a PID namespace";
    }
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::exists(live)) << "the copy being made was removed";
    ::close(fd);
    ::unlink(live.c_str());
}

// The temporary copy's name adds to the name of the copy: it stays within the file system's
// limit however long that name is, and a copy that was cut short is still found.
TEST_F(PartialCopiesTest, ACopyMayHaveANameAsLongAsTheFileSystemAllows)
{
    std::string accented;
    while (accented.size() + 2 <= 254)
        accented += "\xc3\xa9";
    for (const std::string &name : {std::string(243, 'b'), std::string(255, 'c'), accented + "x"}) {
        SCOPED_TRACE(name.size());
        fs::path backups = folder / "backups";
        std::string left;
        int fd = createPartialCopy((backups / name).string(), 0644, left);
        ASSERT_GE(fd, 0) << "no temporary copy could be made";
        EXPECT_LE(fs::path(left).filename().string().size(), 255u);
        ::close(fd);
        EXPECT_TRUE(copyTo(name));
        EXPECT_EQ(namesIn(backups), std::vector<std::string>{name}) << "the copy cut short stays";
        fs::remove(backups / name);
    }
}

} // namespace
