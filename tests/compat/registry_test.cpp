// The registry stand-in reads a value no further than the caller's buffer can take: a value
// file of any size costs no more memory or reading than the buffer to find too long.
#include "temporary_folder_test.h"
#include "win32_on_posix/posix_win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// The bytes this process has read so far, as the kernel counts them.
long long bytesReadByThisProcess()
{
    std::ifstream io("/proc/self/io");
    std::string field;
    long long value = -1;
    while (io >> field >> value)
        if (field == "rchar:")
            return value;
    return -1;
}

// The registry's root is the test's folder.
class RegistryTest : public TemporaryFolderTest
{
  protected:
    fs::path key;

    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        key = folder / "HKEY_LOCAL_MACHINE/SOFTWARE/IVI/ConfigurationServer";
        fs::create_directories(key);
        ASSERT_EQ(::setenv("IVI_REGISTRY_ROOT", folder.c_str(), 1), 0);
    }

    void TearDown() override
    {
        ::unsetenv("IVI_REGISTRY_ROOT");
        TemporaryFolderTest::TearDown();
    }

    // A value file of `size` bytes that takes no room on disk: all but its first bytes are a
    // hole.
    void makeSparseValue(off_t size) const
    {
        int fd = ::open((key / "MasterStore").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "C:\\", 3), 3);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }

    LSTATUS query(char *buffer, DWORD &size) const
    {
        HKEY opened = nullptr;
        LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\IVI\\ConfigurationServer", 0,
                                       KEY_READ, &opened);
        EXPECT_EQ(status, ERROR_SUCCESS);
        DWORD type = 0;
        status = RegQueryValueExA(opened, "MasterStore", nullptr, &type,
                                  reinterpret_cast<LPBYTE>(buffer), &size);
        RegCloseKey(opened);
        return status;
    }
};

TEST_F(RegistryTest, AValueOfAnySizeIsReadNoFurtherThanTheBufferToFindItTooLong)
{
    struct Case {
        const char *what;
        off_t size;
    };
    const Case cases[] = {{"100 KB", 100000}, {"64 MB", off_t(64) << 20}, {"3 GB", off_t(3) << 30}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        makeSparseValue(c.size);
        char buffer[260];
        DWORD size = sizeof buffer;
        long long before = bytesReadByThisProcess();
        EXPECT_EQ(query(buffer, size), ERROR_MORE_DATA);
        long long read = bytesReadByThisProcess() - before;
        EXPECT_EQ(size, static_cast<DWORD>(c.size + 1)) << "the size the value needs";
        // The buffer, and the text of /proc/self/io read for the first count (some 100 bytes).
        EXPECT_LE(read, static_cast<long long>(sizeof buffer) + 1024) << "bytes read";
    }
}

TEST_F(RegistryTest, AValueThatFitsIsHandedOutWithItsTerminatingZero)
{
    std::ofstream(key / "MasterStore", std::ios::binary) << "C:\\IVI\\store.xml";
    struct Case {
        DWORD bufferSize;
        LSTATUS status;
        DWORD sizeAfter;
    };
    // 16 bytes of text: a buffer of 17 takes them, one of 16 is one byte short.
    for (const Case &c : {Case{260, ERROR_SUCCESS, 17}, Case{17, ERROR_SUCCESS, 17},
                          Case{16, ERROR_MORE_DATA, 17}, Case{0, ERROR_MORE_DATA, 17}}) {
        SCOPED_TRACE(c.bufferSize);
        char buffer[260];
        DWORD size = c.bufferSize;
        EXPECT_EQ(query(buffer, size), c.status);
        EXPECT_EQ(size, c.sizeAfter);
        if (c.status == ERROR_SUCCESS) {
            EXPECT_STREQ(buffer, "C:\\IVI\\store.xml");
        }
    }
    // Without a buffer: the size it needs.
    DWORD size = 0;
    EXPECT_EQ(query(nullptr, size), ERROR_SUCCESS);
    EXPECT_EQ(size, 17u);
}

} // namespace
