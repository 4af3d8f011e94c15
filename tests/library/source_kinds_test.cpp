// A store is read from a regular file: a pipe, a FIFO or a device is refused at once, never
// read as an empty file and never waited for.
#include "library_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

void expectRefusedAsNotRegular(const std::string &path, const std::string &reason)
{
    Store store = newStore();
    EXPECT_EQ(IviConfig_Deserialize(store.config, path.c_str()), IVICONFIG_ERROR_FILE_READ);
    EXPECT_EQ(lastError(), "IviConfig_Deserialize: cannot open '" + path + "': " + reason);
    closeStore(store);
}

const std::string storeText = "<ConfigurationStore><SoftwareModules><SoftwareModule name=\"m\"/>"
                              "</SoftwareModules></ConfigurationStore>";

TEST(SourceKinds, AFifoIsRefusedWhetherOrNotAProgramWritesIt)
{
    TempFolder folder;
    std::string fifo = folder / "store.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // No program writes it: opening it to read would wait forever.
    expectRefusedAsNotRegular(fifo, "it is a pipe, not a regular file");

    // A writer with a whole store waiting in the pipe: its size on disk is still 0.
    int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, storeText.data(), storeText.size()),
              static_cast<ssize_t>(storeText.size()));
    expectRefusedAsNotRegular(fifo, "it is a pipe, not a regular file");
    ::close(writer);
}

TEST(SourceKinds, ADeviceIsRefused)
{
    // /dev/zero never ends, /dev/null is empty: neither is a store.
    expectRefusedAsNotRegular("/dev/zero", "it is a device, not a regular file");
    expectRefusedAsNotRegular("/dev/null", "it is a device, not a regular file");
}

TEST(SourceKinds, ALinkToARegularFileIsRead)
{
    TempFolder folder;
    writeFile(folder / "real.xml", storeText);
    ASSERT_EQ(::symlink((folder / "real.xml").c_str(), (folder / "link.xml").c_str()), 0);
    Store store = loadStore(folder / "link.xml");
    EXPECT_NE(moduleNamed(store, "m"), 0u);
    closeStore(store);
}

} // namespace
