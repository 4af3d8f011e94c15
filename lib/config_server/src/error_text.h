// The last error text of the process, which IviConfig_GetError returns.
//
// Every text names the operation and the cause and stays within 254 bytes, so that it fits a
// 255-byte buffer; user data quoted in it is shortened at a character boundary to make room, and
// shows its control characters as escapes (\n, \r, \t, \x1b, ...), so that a text is always
// one line.
// The library is single-threaded by contract, so one process-wide text is enough.
#ifndef KESTRUM_CONFIG_SERVER_ERROR_TEXT_H
#define KESTRUM_CONFIG_SERVER_ERROR_TEXT_H

#include "kestrum/config_server.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace config_server
{

inline constexpr std::size_t maxErrorTextBytes = 254;

// A piece of an error text: fixed wording, or user data that is shown between quotes.
struct ErrorPiece {
    std::string_view text;
    bool isUserData = false;

    ErrorPiece(const char *fixed) : text(fixed) {}
    ErrorPiece(std::string_view fixed) : text(fixed) {}
    ErrorPiece(const std::string &fixed) : text(fixed) {}
    ErrorPiece(std::string_view data, bool userData) : text(data), isUserData(userData) {}
};

inline ErrorPiece quoted(std::string_view userData)
{
    return ErrorPiece(userData, true);
}

// User data quoted in the cause of a load error, kept short so that the file's path and position
// fit too: at most 48 bytes between the quotes, cut at a character boundary, "..." marking a cut.
std::string quoteShortened(std::string_view userData);

// Sets "<operation>: <cause>" as the last error and returns status.
IviStatus fail(const char *operation, IviStatus status,
               std::initializer_list<ErrorPiece> cause) noexcept;

// Sets the out-of-memory text without allocating.
IviStatus failOutOfMemory(const char *operation) noexcept;

void setErrorText(std::string_view text) noexcept;
std::string_view lastErrorText() noexcept;

} // namespace config_server

#endif
