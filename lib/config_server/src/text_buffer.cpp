/*
 * Hands UTF-8 texts back to a caller in a zero-terminated buffer whose size counts the terminator.
 * readText checks the buffer first, converts the text with giveCallerText, then copies it with
 * copyToBuffer, which relies on that check for a non-null buffer and a positive size.
 */
#include "text_buffer.h"

#include "caller_text.h"
#include "error_text.h"

#include <cstring>
#include <string>

namespace config_server
{

IviStatus checkTextBuffer(const char *operation, IviInt32 bufferSize, const char *buffer) noexcept
{
    if (buffer == nullptr)
        return fail(operation, IVICONFIG_ERROR_NULL_POINTER, {"the text buffer is a null pointer"});
    if (bufferSize <= 0)
        return fail(operation, IVICONFIG_ERROR_INVALID_ARGUMENT,
                    {"the buffer size ", std::to_string(bufferSize), " is not positive"});
    return IVICONFIG_SUCCESS;
}

bool copyToBuffer(std::string_view text, IviInt32 bufferSize, char *buffer) noexcept
{
    // One byte is kept for the terminating zero, so a buffer size of 1 gives a room of 0 and holds
    // only an empty text.
    auto room = static_cast<std::size_t>(bufferSize) - 1;
    std::size_t count = callerTextPrefix(text, room);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return count == text.size();
}

IviStatus readText(const char *operation, std::string_view label, std::string_view text,
                   IviInt32 bufferSize, char *buffer) noexcept
{
    IviStatus status = checkTextBuffer(operation, bufferSize, buffer);
    if (status != IVICONFIG_SUCCESS)
        return status;
    std::string converted;
    std::string_view callerForm;
    status = giveCallerText(operation, text, label, converted, callerForm);
    if (status != IVICONFIG_SUCCESS) {
        // Empties the buffer so that no earlier text is left in it after a failed conversion.
        buffer[0] = '\0';
        return status;
    }
    if (copyToBuffer(callerForm, bufferSize, buffer))
        return IVICONFIG_SUCCESS;
    // The buffer still holds the cut prefix: a 10-byte text in a buffer of 8 leaves 7 bytes in it,
    // and the error text says 11 are needed.
    return fail(operation, IVICONFIG_ERROR_VALUE_TOO_LONG,
                {"the ", label, " is ", std::to_string(callerForm.size()),
                 " bytes long and does not fit a buffer of ", std::to_string(bufferSize),
                 " bytes (", std::to_string(callerForm.size() + 1), " needed)"});
}

} // namespace config_server
