// Texts handed back to the caller in a buffer whose size counts the terminating zero.
#ifndef KESTRUM_CONFIG_SERVER_TEXT_BUFFER_H
#define KESTRUM_CONFIG_SERVER_TEXT_BUFFER_H

#include "kestrum/config_server.h"

#include <string_view>

namespace config_server
{

// Checks the buffer arguments; on failure sets the error and returns its status.
IviStatus checkTextBuffer(const char *operation, IviInt32 bufferSize, const char *buffer) noexcept;

// Writes a text in the caller's form, or when it does not fit a zero-terminated prefix cut at a
// character boundary. The buffer must have passed checkTextBuffer. Returns whether the whole
// text fitted.
bool copyToBuffer(std::string_view text, IviInt32 bufferSize, char *buffer) noexcept;

// A whole text read of a UTF-8 text: buffer checks, the caller's form (caller_text.h), copy, and
// the VALUE_TOO_LONG failure naming the property.
IviStatus readText(const char *operation, std::string_view label, std::string_view text,
                   IviInt32 bufferSize, char *buffer) noexcept;

} // namespace config_server

#endif
