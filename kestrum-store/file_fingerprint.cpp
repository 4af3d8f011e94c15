/*
 * Fingerprints a file as its byte count plus a 128-bit XXH3 hash. Each piece the reader hands over
 * is fed into one streaming state: fingerprintFile keeps only a running size, while
 * readFingerprintedFile also keeps the bytes and takes the size from them.
 */
#include "file_fingerprint.h"

#include "host_files.h"

// The streaming state lives on the stack, not on the heap.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

bool fingerprintFile(const std::string &path, FileFingerprint &fingerprint, std::string &error)
{
    XXH3_state_t state;
    // The state must be reset before the first update.
    XXH3_128bits_reset(&state);
    long long size = 0;
    bool read = readFileInChunks(
        path,
        [&state, &size](const char *bytes, size_t count) {
            XXH3_128bits_update(&state, bytes, count);
            size += static_cast<long long>(count);
        },
        error);
    // On a failed read `fingerprint` is left as it was, and `error` holds the reason.
    if (!read)
        return false;
    XXH128_hash_t hash = XXH3_128bits_digest(&state);
    fingerprint.size = size;
    fingerprint.hashHigh = hash.high64;
    fingerprint.hashLow = hash.low64;
    return true;
}

bool readFingerprintedFile(const std::string &path, std::string &bytes,
                           FileFingerprint &fingerprint, std::string &error)
{
    XXH3_state_t state;
    XXH3_128bits_reset(&state);
    auto take = [&state](const char *piece, size_t size) {
        XXH3_128bits_update(&state, piece, size);
    };
    if (!readFileBytes(path, bytes, error, take))
        return false;
    XXH128_hash_t hash = XXH3_128bits_digest(&state);
    fingerprint = {static_cast<long long>(bytes.size()), hash.high64, hash.low64};
    return true;
}
