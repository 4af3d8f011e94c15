// A file's bytes told apart without holding them: its size and a 128-bit hash of its content,
// read a piece at a time. A master store may be as large as the library loads (1 GiB), which a
// 32-bit process cannot hold twice.
//
// It tells whether a file changed since it was last looked at; it is not cryptographic.
#ifndef KESTRUM_STORE_FILE_FINGERPRINT_H
#define KESTRUM_STORE_FILE_FINGERPRINT_H

#include <cstdint>
#include <string>

struct FileFingerprint {
    long long size = 0;
    uint64_t hashHigh = 0;
    uint64_t hashLow = 0;
    bool operator==(const FileFingerprint &) const = default;
};

bool fingerprintFile(const std::string &path, FileFingerprint &fingerprint, std::string &error);

// Reads the whole file into `bytes` (readFileBytes) and takes its fingerprint on the way.
bool readFingerprintedFile(const std::string &path, std::string &bytes,
                           FileFingerprint &fingerprint, std::string &error);

#endif
