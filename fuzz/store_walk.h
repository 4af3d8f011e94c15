// What both fuzz targets check of a configuration: a walk through the C interface that reads
// every collection, item and property, and the checks that end the run on a broken promise.
#ifndef KESTRUM_FUZZ_STORE_WALK_H
#define KESTRUM_FUZZ_STORE_WALK_H

#include "kestrum/config_server.h"

#include <string>

// Ends the process through abort() with a message when the condition does not hold, so that
// libFuzzer records the input.
void require(bool condition, const char *what);
void requireStatus(IviStatus status, IviStatus expected, const char *call);

// Everything the configuration holds, one line per item and property (the statuses of the
// reads included), so that two configurations compare as whole texts. Checks on the way that
// every item is found by index and by name. It goes through the C interface alone, as any caller
// of the library does; the targets' own checks of the library's insides are in live_handles.h.
std::string describeConfiguration(IviHandle config);

// Two descriptions must be equal; on a difference reports the first differing line and aborts.
void requireSameContent(const std::string &expected, const std::string &actual, const char *what);

std::string readWholeFile(const std::string &path);
void writeWholeFile(const std::string &path, const void *data, std::size_t size);

// A fresh folder for the target's files: on a memory file system where there is one, so that
// the fsync of every save costs nothing.
std::string makeWorkFolder(const char *purpose);

#endif
