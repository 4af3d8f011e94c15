// The formatting of a log message. The format is the tool's own text and is written as it is;
// the arguments of its text conversions (%s, %c) are data, written with their control characters
// made visible (host/visible_text.h). Numbers are formatted as printf formats them.
#ifndef KESTRUM_MESSAGE_FORMAT_H
#define KESTRUM_MESSAGE_FORMAT_H

#include <cstdarg>
#include <cstddef>

// Formats into the buffer of `size` bytes (at least 1), cutting what does not fit; the result is
// always zero-terminated.
void formatMessage(char *buffer, std::size_t size, const char *format, va_list arguments);

#endif
