#include "host_files.h"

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

bool readFileBytes(const std::string &path, std::string &bytes, std::string &error)
{
    bytes.clear();
    return readFileInChunks(
        path, [&bytes](const char *chunk, size_t size) { bytes.append(chunk, size); }, error);
}
