#include "host_files.h"

#include <algorithm>

namespace
{

std::string timeText(const FileTime &time, bool utc, const char *format)
{
    struct tm parts;
    if (!timeParts(time.seconds, utc, parts))
        return "?";
    char text[64];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

} // namespace

std::string localTimeText(const FileTime &time)
{
    return timeText(time, false, "%Y-%m-%d %H:%M:%S");
}

std::string utcTimeText(const FileTime &time)
{
    return timeText(time, true, "%Y-%m-%dT%H:%M:%SZ");
}

namespace
{

// Closes the file however the reading ends (a large file may not fit in memory).
struct ClosedAtEnd {
    ReadingFile &file;
    ~ClosedAtEnd()
    {
        closeReadingFile(file);
    }
};

} // namespace

bool readFileBytes(const std::string &path, std::string &bytes, std::string &error,
                   const FileChunkReader &seen)
{
    bytes.clear();
    ReadingFile file;
    if (!openForReading(path, file, error))
        return false;
    ClosedAtEnd closing{file};
    // Room for the whole file and the one byte more that tells its end, at once: grown piece by
    // piece, a large store would pass through copies of up to twice its size. A little more,
    // for the next file of about that size (pages never written take no memory).
    auto size = static_cast<unsigned long long>(file.size);
    if (file.size >= 0 && size < bytes.max_size() / 2 && size + 1 > bytes.capacity())
        bytes.reserve(static_cast<std::size_t>(size + 1 + std::min(size / 16, 8ULL << 20)));
    // Read a megabyte at a time, so that `seen` finds each piece still in the cache.
    const std::size_t most = std::size_t{1} << 20;
    long long got = 0;
    std::size_t asked = 0;
    do {
        std::size_t done = bytes.size();
        asked = bytes.capacity() > done ? std::min(most, bytes.capacity() - done) : most;
        bytes.resize(done + asked);
        got = readFromFile(file, bytes.data() + done, asked, error);
        bytes.resize(done + static_cast<std::size_t>(std::max(got, 0LL)));
        if (got > 0)
            seen(bytes.data() + done, static_cast<std::size_t>(got));
    } while (got == static_cast<long long>(asked));
    return got >= 0;
}

bool readFileInChunks(const std::string &path, const FileChunkReader &take, std::string &error)
{
    ReadingFile file;
    if (!openForReading(path, file, error))
        return false;
    ClosedAtEnd closing{file};
    char chunk[65536];
    long long got = 0;
    while ((got = readFromFile(file, chunk, sizeof chunk, error)) > 0)
        take(chunk, static_cast<std::size_t>(got));
    return got == 0;
}
