// Saving a configuration's store: an atomic replace of the file that never loses another
// program's update.
#ifndef KESTRUM_CONFIG_SERVER_STORE_SAVE_H
#define KESTRUM_CONFIG_SERVER_STORE_SAVE_H

#include "configuration.h"

namespace config_server
{

// Writes the store to a temporary file beside the target, flushes it to disk and, under the
// target's save lock, renames it over the target. Refuses a folder, anything else that is not a
// regular file, a read-only file, and a file that changed on disk since this configuration
// loaded or last saved it. Sets the error on failure.
IviStatus saveStore(const char *operation, Configuration &config, const char *callerPath);

} // namespace config_server

#endif
