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

// A file's number alone does not tell: a file system may give the number of a file just removed
// to the next file made (ext4 does so at once, and Wine's file index is that number). A backup is
// never written again, so its size and the time it was made tell it from a later file.
bool isSameFile(const HostFile &a, const HostFile &b)
{
    return a.exists && b.exists && a.volume == b.volume && a.fileIndex == b.fileIndex &&
           a.size == b.size && a.madeAt == b.madeAt;
}
