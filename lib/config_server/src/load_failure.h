// Why a store file did not load, and where in the file.
#ifndef KESTRUM_CONFIG_SERVER_LOAD_FAILURE_H
#define KESTRUM_CONFIG_SERVER_LOAD_FAILURE_H

#include "kestrum/config_server.h"
#include "utf8_text.h"

#include <string>

namespace config_server
{

struct LoadFailure {
    IviStatus status = IVICONFIG_SUCCESS;
    std::string what;
    std::size_t offset = std::string::npos; // the byte in the file, when known
    LineColumn position;                    // of that byte, once the load has placed it
};

} // namespace config_server

#endif
