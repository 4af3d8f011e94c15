/*
 * Formats each message into one shared buffer, shows it on standard error and appends it to the
 * log file, which the run's first message truncates. Reported calls sort a server status by its
 * ReportForm into an error report, a failure flag and an ok trace.
 */
#include "driver/message_log.h"

#include "driver/message_format.h"

#include <cstdarg>
#include <cstdio>

namespace
{

char messageBuffer[messageBufferSize];
bool logStarted = false;
// Always on: every successful traced call is written to the log.
const bool traceCalls = true;

void emptyLogFileOnce()
{
    if (logStarted)
        return;
    // Opening with "w" empties the file. logStarted is set even when the open fails, so truncation
    // is tried only once.
    FILE *file = std::fopen(logFileName, "w");
    if (file != nullptr)
        std::fclose(file);
    logStarted = true;
}

void writeToStandardError(const char *text)
{
    // stderr is unbuffered, so the text is on the console before the log file is touched.
    std::fputs(text, stderr);
}

void appendToLogFile(const char *text)
{
    // The file is opened and closed for each message, so fclose flushes each one in turn. A failed
    // open loses only the file's copy of the message.
    FILE *file = std::fopen(logFileName, "a");
    if (file == nullptr)
        return;
    std::fputs(text, file);
    std::fclose(file);
}

bool isFlaggedForm(ReportForm form)
{
    return form == flaggedAndTraced || form == flagged;
}

bool isTracedForm(ReportForm form)
{
    return form == flaggedAndTraced || form == traced;
}

} // namespace

void logMessage(const char *format, ...)
{
    emptyLogFileOnce();
    va_list arguments;
    va_start(arguments, format);
    formatMessage(messageBuffer, sizeof messageBuffer, format, arguments);
    va_end(arguments);
    writeToStandardError(messageBuffer);
    appendToLogFile(messageBuffer);
}

void reportError(Reporting &routine, const char *callText)
{
    routine.errorText[0] = '\0';
    // The server gets one byte less than the buffer and the last byte is zeroed, so the text
    // always ends within the buffer.
    IviConfig_GetError(errorTextSize - 1, routine.errorText);
    routine.errorText[errorTextSize - 1] = '\0';
    logMessage("*** Error at: %s\n*** %s\n", callText, routine.errorText);
}

void reportOk(const char *callText)
{
    if (traceCalls)
        logMessage("%s: ok\n", callText);
}

IviStatus reportedCall(Reporting &routine, ReportForm form, const char *callText, IviStatus status)
{
    if (status != IVICONFIG_SUCCESS) {
        reportError(routine, callText);
        if (isFlaggedForm(form))
            routine.failed = -1;
    } else if (isTracedForm(form)) {
        reportOk(callText);
    }
    return status;
}

void noteRoutineResult(Reporting &routine, int32_t result)
{
    if (result != 0)
        routine.failed = -1;
}
