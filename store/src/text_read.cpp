#include "store/text_read.h"

#include <cstring>
#include <vector>

IviStatus readText(TextGetter get, IviHandle item, IviInt32 id, std::string &text,
                   const TextReadLimits &limits, TextReadTrace *trace)
{
    // One buffer for every read of the thread, kept at the largest size a value needed; a read
    // that starts small each time gets a buffer of exactly its size, so that a library writing
    // past the size it was given meets the end of the allocation.
    static thread_local std::vector<char> grown;
    std::vector<char> exact;
    std::vector<char> &buffer = limits.startAtGrownSize ? grown : exact;
    std::size_t size = limits.firstBufferSize;
    if (limits.startAtGrownSize && buffer.size() > size)
        size = buffer.size();
    text.clear();
    for (;;) {
        if (!limits.startAtGrownSize)
            buffer = std::vector<char>(size);
        else if (buffer.size() < size)
            buffer.resize(size);
        buffer[0] = '\0';
        IviStatus status = get(item, id, static_cast<IviInt32>(size), buffer.data());
        bool tooLong = status == IVICONFIG_ERROR_VALUE_TOO_LONG;
        if (tooLong && trace != nullptr && buffer[size - 1] != '\0')
            trace->cutUnterminated = true;
        if (tooLong && size < limits.largestBufferSize) {
            size *= 4;
            continue;
        }
        if (status == IVICONFIG_SUCCESS)
            text.assign(buffer.data(), strnlen(buffer.data(), size));
        return status;
    }
}
