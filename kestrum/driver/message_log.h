// The run's message log and the one way every configuration server call is reported.
//
// Every message but the banner and the usage text goes through logMessage: it is written to the
// standard error stream and appended to "log.txt" in the current folder, which the run's first
// message empties. Its format is the tool's own text; its %s arguments are data (names, values,
// paths, error texts), whose control characters are written as escapes such as "\n" and "\x1b"
// (host/visible_text.h), so that no text from outside can make a line of its own. A server call
// is made as a reported call: a failure logs the error report and, for the flagged report forms,
// marks the calling routine as failed; a success logs the ok trace for the traced report forms.
#ifndef KESTRUM_MESSAGE_LOG_H
#define KESTRUM_MESSAGE_LOG_H

#include "config_server/config_server.h"

#include <cstdint>

inline constexpr const char *logFileName = "log.txt";
inline constexpr int messageBufferSize = 2048;
inline constexpr int errorTextSize = 256;

enum ReportForm { flaggedAndTraced, flagged, traced, reportOnly };

// The failure flag and the error text buffer of one routine that makes reported calls.
// `failed` is 0 until a flagged call fails (or a called routine returns non-zero), then -1.
struct Reporting {
    int32_t failed = 0;
    char errorText[errorTextSize] = {};
};

#if defined(__GNUC__)
#define KESTRUM_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#else
#define KESTRUM_PRINTF_FORMAT
#endif

void logMessage(const char *format, ...) KESTRUM_PRINTF_FORMAT;

// The two lines of the error report, with the server's text of its last failure.
void reportError(Reporting &routine, const char *callText);

// The ok trace: the call text followed by ": ok".
void reportOk(const char *callText);

// Reports a server call that returned `status` in the given form; returns the status.
IviStatus reportedCall(Reporting &routine, ReportForm form, const char *callText, IviStatus status);

// Records a non-zero result of a routine of the tool that carries its own failure flag.
void noteRoutineResult(Reporting &routine, int32_t result);

#endif
