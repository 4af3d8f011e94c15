// The one read of a text property: into a buffer that grows while the library answers that the
// value does not fit.
#ifndef KESTRUM_STORE_LAYER_TEXT_READ_H
#define KESTRUM_STORE_LAYER_TEXT_READ_H

#include "kestrum/config_server.h"

#include <cstddef>
#include <string>

using TextGetter = IviStatus(IVICONFIG_CALL *)(IviHandle, IviInt32, IviInt32, char *);

struct TextReadLimits {
    std::size_t firstBufferSize = 1024;
    std::size_t largestBufferSize = 64u << 20;
    // Starts each read at the size the longest value so far needed, rather than the first size.
    bool startAtGrownSize = true;
};

// What a read saw of the library's promises on the way.
struct TextReadTrace {
    // A text cut to a buffer too small was not zero-terminated within it.
    bool cutUnterminated = false;
};

// The library's status; `text` holds the value on success, and is empty otherwise.
IviStatus readText(TextGetter get, IviHandle item, IviInt32 id, std::string &text,
                   const TextReadLimits &limits = {}, TextReadTrace *trace = nullptr);

#endif
