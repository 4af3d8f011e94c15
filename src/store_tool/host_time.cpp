/*
 * Formats nanosecond timestamps as local or UTC date-time text, or as "?" when the time cannot be
 * broken down.
 */
#include "store_tool/host_files.h"

namespace
{

std::string timeText(int64_t nanoseconds, bool utc, const char *format)
{
    int64_t seconds = nanoseconds / 1000000000;
    // Rounds toward negative infinity: -1 ns gives second -1, not 0, so a time before the epoch is
    // not shown one second late.
    if (nanoseconds < 0 && nanoseconds % 1000000000 != 0)
        --seconds;
    struct tm parts;
    if (!timeParts(seconds, utc, parts))
        return "?";
    char text[64];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

} // namespace

std::string localTimeText(int64_t nanoseconds)
{
    return timeText(nanoseconds, false, "%Y-%m-%d %H:%M:%S");
}

std::string utcTimeText(int64_t nanoseconds)
{
    return timeText(nanoseconds, true, "%Y-%m-%dT%H:%M:%SZ");
}
