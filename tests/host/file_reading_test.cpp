// Reading an open file whole, through reads the system interrupts or cuts short.
#include "host/file_reading.h"

#include "scratch_folder.h"
#include "staged_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

const std::size_t chunk = 65536; // what readToEnd asks of readUpTo at a time

// The bytes cycle through 23 letters. Since 65536 is no multiple of 23, a chunk that is lost,
// repeated or put at the wrong offset changes the content and fails the comparison.
std::string contentOf(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + i % 23);
    return bytes;
}

// The file is written into its own scratch folder and opened for reading. The destructor stages an
// empty list before closing, so no staged answer is left over for the next case.
struct OpenFile {
    ScratchFolder folder;
    int fd = -1;

    explicit OpenFile(const std::string &content)
    {
        writeFile(folder / "store.xml", content);
        fd = ::open((folder / "store.xml").c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
    }
    ~OpenFile()
    {
        stageReads(-1, {});
        ::close(fd);
    }
};

// A staged read either fails with the given error, as here with EINTR, or is cut to at most the
// given number of bytes by atMost.
const StagedRead interrupted{EINTR, 0};
StagedRead atMost(std::size_t bytes)
{
    return {0, bytes};
}

// The cases sit around the chunk size. A file of exactly one chunk must still be read once more to
// find its end, and one byte more needs a second chunk.
TEST(FileReading, ReadsToTheEndThroughInterruptionsAndShortReads)
{
    const struct {
        const char *what;
        std::size_t size;
        std::vector<StagedRead> reads;
    } cases[] = {
        {"an empty file", 0, {}},
        {"an empty file, interrupted", 0, {interrupted, interrupted}},
        {"a small file, interrupted first", 100, {interrupted}},
        {"a small file read a byte at a time", 5, {atMost(1), atMost(1), atMost(1), atMost(1)}},
        {"a file of one chunk less a byte", chunk - 1, {atMost(10), interrupted}},
        {"a file of one chunk", chunk, {}},
        {"a file of one chunk read short", chunk, {atMost(chunk - 1), interrupted}},
        {"a file of one chunk and a byte", chunk + 1, {}},
        {"a file of chunks read short and interrupted",
         3 * chunk + 7,
         {atMost(1000), interrupted, atMost(chunk), interrupted, atMost(5), atMost(chunk - 1)}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        std::string content = contentOf(test.size);
        OpenFile file(content);
        stageReads(file.fd, test.reads);
        // The buffer starts with "before:" so the check also shows that readToEnd appends to what
        // the string holds rather than replacing it.
        std::string bytes = "before:";
        EXPECT_TRUE(readToEnd(file.fd, bytes)) << std::strerror(errno);
        // A count of zero left shows that every staged interruption and short read was actually
        // met, not skipped.
        EXPECT_EQ(stagedReadsLeft(), 0u);
        EXPECT_TRUE(bytes == "before:" + content) << bytes.size() << " bytes";
    }
}

TEST(FileReading, ReadsUpToTheCountAskedAndFewerOnlyAtTheEnd)
{
    std::string content = contentOf(300);
    OpenFile file(content);
    stageReads(file.fd, {interrupted, atMost(3), interrupted, atMost(50)});
    std::vector<char> bytes(200);
    // Asking 200 bytes of a 300-byte file, readUpTo keeps reading through the interruptions and
    // short reads until it holds all 200.
    EXPECT_EQ(readUpTo(file.fd, bytes.data(), 200), 200);
    EXPECT_EQ(std::string(bytes.data(), 200), content.substr(0, 200));
    stageReads(file.fd, {atMost(1), interrupted});
    // Only 100 bytes remain, so fewer than asked come back. The next call, at the end of the file,
    // answers 0.
    EXPECT_EQ(readUpTo(file.fd, bytes.data(), 200), 100);
    EXPECT_EQ(std::string(bytes.data(), 100), content.substr(200));
    EXPECT_EQ(readUpTo(file.fd, bytes.data(), 200), 0);
}

TEST(FileReading, AFailedReadIsToldWithItsError)
{
    for (int error : {EIO, EBADF, EISDIR}) {
        OpenFile file(contentOf(chunk + 10));
        // The failure comes after 10 bytes were already read. readUpTo must still answer -1 with
        // the staged errno rather than the partial count.
        stageReads(file.fd, {interrupted, atMost(10), StagedRead{error, 0}});
        std::vector<char> bytes(100);
        errno = 0;
        EXPECT_EQ(readUpTo(file.fd, bytes.data(), bytes.size()), -1);
        EXPECT_EQ(errno, error);

        stageReads(file.fd, {atMost(chunk), interrupted, StagedRead{error, 0}});
        std::string whole;
        errno = 0;
        EXPECT_FALSE(readToEnd(file.fd, whole));
        EXPECT_EQ(errno, error);
    }
}

// The handler does nothing, so SIGUSR1 interrupts a waiting read instead of ending the process.
// With sa_flags zero, the interrupted read is not restarted.
void noteSignal(int) {}

// The real case: a pipe whose writer sends the bytes in small pieces, as a slow producer does,
// and signals the reader between them, as a timer or a terminal does; a signal whose handler
// does not ask for restarted calls interrupts a read that waits.
TEST(FileReading, ReadsAPipeWrittenInPiecesAndSignalledToItsEnd)
{
    struct sigaction noted = {};
    noted.sa_handler = noteSignal;
    struct sigaction saved = {};
    ASSERT_EQ(::sigaction(SIGUSR1, &noted, &saved), 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string content = contentOf(2 * chunk + 1234);
    // The writer thread signals the test's own thread, which is the thread blocked in readToEnd.
    pthread_t reader = ::pthread_self();
    std::thread writer([&] {
        for (std::size_t at = 0; at < content.size(); at += 1000) {
            ::pthread_kill(reader, SIGUSR1);
            std::size_t piece = std::min<std::size_t>(1000, content.size() - at);
            if (::write(ends[1], content.data() + at, piece) != static_cast<ssize_t>(piece))
                break;
        }
        ::close(ends[1]);
    });
    std::string bytes;
    EXPECT_TRUE(readToEnd(ends[0], bytes)) << std::strerror(errno);
    // What a read that stopped short left, so that the writer ends.
    char rest[4096];
    // got starts at 1 only to enter the loop. The loop reads until end of file or an error other
    // than EINTR.
    for (ssize_t got = 1; got > 0 || (got < 0 && errno == EINTR);)
        got = ::read(ends[0], rest, sizeof rest);
    writer.join();
    ::close(ends[0]);
    ::sigaction(SIGUSR1, &saved, nullptr);
    EXPECT_TRUE(bytes == content) << bytes.size() << " bytes of " << content.size();
}

} // namespace
