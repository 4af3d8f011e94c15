/*
 * Builds and keeps the process's last error text. fail composes "<operation>: <cause>" from fixed
 * wording and quoted user data, escapes control characters in the user data, and shortens the user
 * pieces so that the whole stays within maxErrorTextBytes; setErrorText then copies the result
 * into a fixed array that lastErrorText views. failOutOfMemory writes into that same array without
 * allocating, and fail falls back to it when composing throws bad_alloc. quoteShortened quotes
 * user data in a separate form with a fixed 48-byte limit.
 */
#include "error_text.h"

#include "utf8_text.h"

#include "host/visible_text.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace config_server
{

namespace
{

// A fixed array, so that recording an out-of-memory failure never needs memory.
char lastError[maxErrorTextBytes + 1] = "";
// The text's length in lastError; lastErrorText views both, so a view holds only until the next
// failure overwrites the array.
std::size_t lastErrorSize = 0;

constexpr std::string_view ellipsis = "...";

// User data as an error text shows it: each control character (C0 and DEL) as an escape, \n,
// \r, \t or \xHH, so that the text stays one line and cannot steer a terminal. The bytes from
// 0x80 on stay the caller's: on Windows the text reaches the caller in its code page.
std::string visibleData(std::string_view data)
{
    return visibleText(data, ControlEscapes::c0AndDelete);
}

// Lowers the largest user pieces until all of them fit budget bytes together.
void shareBudget(std::vector<std::size_t> &sizes, std::size_t budget)
{
    std::size_t total = 0;
    for (std::size_t size : sizes)
        total += size;
    if (total <= budget)
        return;
    // Water-filling from the smallest piece: each that fits an even share of the budget left keeps
    // its size, and the first that does not sets the cap for all larger ones. Sizes 10, 100, 200
    // in budget 150: 10 fits 50, then 140 / 2 = 70 < 100, so they become 10, 70, 70.
    std::vector<std::size_t> ascending = sizes;
    std::sort(ascending.begin(), ascending.end());
    std::size_t remaining = budget;
    std::size_t piecesLeft = ascending.size();
    std::size_t cap = 0;
    for (std::size_t size : ascending) {
        std::size_t fairShare = remaining / piecesLeft;
        if (size > fairShare) {
            cap = fairShare;
            break;
        }
        remaining -= size;
        --piecesLeft;
    }
    for (std::size_t &size : sizes)
        size = std::min(size, cap);
}

void appendShortened(std::string &out, std::string_view text, std::size_t allowed)
{
    if (text.size() <= allowed) {
        out += text;
        return;
    }
    // A room smaller than the ellipsis gets a bare cut; otherwise the ellipsis fits within
    // allowed, so a piece never passes its share.
    if (allowed < ellipsis.size()) {
        out += text.substr(0, prefixAtCharacterBoundary(text, allowed));
        return;
    }
    out += text.substr(0, prefixAtCharacterBoundary(text, allowed - ellipsis.size()));
    out += ellipsis;
}

std::string compose(const char *operation, std::initializer_list<ErrorPiece> cause)
{
    std::size_t fixedBytes = std::strlen(operation) + 2;
    std::vector<std::string> userTexts;
    std::vector<std::size_t> userSizes;
    for (const ErrorPiece &piece : cause) {
        if (piece.isUserData) {
            // Two bytes for each piece's quotes; user data is measured after escaping, so the
            // escapes count against the budget.
            fixedBytes += 2;
            userTexts.push_back(visibleData(piece.text));
            userSizes.push_back(userTexts.back().size());
        } else {
            fixedBytes += piece.text.size();
        }
    }
    std::size_t budget = fixedBytes < maxErrorTextBytes ? maxErrorTextBytes - fixedBytes : 0;
    shareBudget(userSizes, budget);

    std::string text = operation;
    text += ": ";
    std::size_t userIndex = 0;
    for (const ErrorPiece &piece : cause) {
        if (!piece.isUserData) {
            text += piece.text;
            continue;
        }
        text += '\'';
        appendShortened(text, userTexts[userIndex], userSizes[userIndex]);
        ++userIndex;
        text += '\'';
    }
    return text;
}

} // namespace

void setErrorText(std::string_view text) noexcept
{
    std::size_t size = prefixAtCharacterBoundary(text, maxErrorTextBytes);
    std::memcpy(lastError, text.data(), size);
    lastError[size] = '\0';
    lastErrorSize = size;
}

std::string_view lastErrorText() noexcept
{
    return {lastError, lastErrorSize};
}

IviStatus failOutOfMemory(const char *operation) noexcept
{
    std::size_t size = 0;
    auto append = [&size](std::string_view part) {
        // Clips each part to the room left, without allocating, so it works right after a
        // bad_alloc; lastError keeps one spare byte for the zero.
        std::size_t room = maxErrorTextBytes - size;
        std::size_t count = part.size() < room ? part.size() : room;
        std::memcpy(lastError + size, part.data(), count);
        size += count;
    };
    append(operation);
    append(": out of memory");
    lastError[size] = '\0';
    lastErrorSize = size;
    return IVICONFIG_ERROR_OUT_OF_MEMORY;
}

IviStatus fail(const char *operation, IviStatus status,
               std::initializer_list<ErrorPiece> cause) noexcept
{
    // If composing throws bad_alloc, the out-of-memory text stands in for the cause, and the
    // caller's status is still returned.
    try {
        setErrorText(compose(operation, cause));
    } catch (const std::bad_alloc &) {
        failOutOfMemory(operation);
    }
    return status;
}

std::string quoteShortened(std::string_view data)
{
    std::string visible = visibleData(data);
    std::string_view userData = visible;
    constexpr std::size_t longest = 48;
    // A 60-byte name keeps at most 45 bytes, cut at a character boundary, then "..." for 48 in
    // all.
    bool cut = userData.size() > longest;
    std::string quoted = "'";
    quoted.append(
        cut ? userData.substr(0, prefixAtCharacterBoundary(userData, longest - ellipsis.size()))
            : userData);
    if (cut)
        quoted.append(ellipsis);
    return quoted.append("'");
}

} // namespace config_server
