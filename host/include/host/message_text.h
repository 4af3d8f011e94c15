// A message being written into a fixed buffer: what does not fit is cut off, and the text is
// always zero-terminated.
#ifndef KESTRUM_MESSAGE_TEXT_H
#define KESTRUM_MESSAGE_TEXT_H

#include <cstddef>
#include <cstring>

struct MessageText {
    char *text;
    std::size_t size; // of the buffer, the terminating zero included; at least 1
    std::size_t length;
};

inline void appendBytes(MessageText &message, const char *bytes, std::size_t count)
{
    std::size_t room = message.size - 1 - message.length;
    if (count > room)
        count = room;
    std::memcpy(message.text + message.length, bytes, count);
    message.length += count;
    message.text[message.length] = '\0';
}

#endif
