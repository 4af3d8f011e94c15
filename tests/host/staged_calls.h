// The system calls a test stages. The test program is linked with read() and fsync() wrapped:
// reads of the one descriptor a test names follow its script, and every flush is recorded (and
// fails with the error a test asks for); everything else goes straight to the system.
#ifndef KESTRUM_HOST_TEST_STAGED_CALLS_H
#define KESTRUM_HOST_TEST_STAGED_CALLS_H

#include <cstddef>
#include <cstdint>
#include <vector>

// One read of a script: it fails with `error` when that is not 0, or else reads at most `most`
// bytes.
struct StagedRead {
    int error = 0;
    std::size_t most = 0;
};

void stageReads(int fd, const std::vector<StagedRead> &script);
// The steps of the script not taken yet; staging ends when the script is done.
std::size_t stagedReadsLeft();

// A file flushed: which one, told by device and inode.
struct FlushedFile {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FlushedFile &) const = default;
};

// Forgets the flushes recorded; the flushes from now on fail with `error` (none when 0).
void stageFlushes(int error);
const std::vector<FlushedFile> &flushedFiles();

#endif
