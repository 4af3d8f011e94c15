// Builds the disks that a power cut can leave behind, from a disk image and a log of the writes
// and flushes made on it afterwards (the log of tests/crash/write_recorder.c).
//
//   crash_states plan LOG SEED SAMPLES [said]
//                                        the states to try, one a line, each followed by
//                                        "during" or "said" (see below); with "said", only the
//                                        states of the second kind
//   crash_states build LOG BASE OUT STATE
//                                        OUT: BASE with STATE's writes; prints what it holds
//   crash_states count LOG               how many writes and flushes the log holds
//   crash_states said LOG                what the program said when it ended (the log's mark)
//
// The writes between two flushes form an epoch: the disk may keep any of them, in any order,
// until the flush after them returns. A state is one of:
//   flush:K        the first K epochs whole and nothing more (a cut right at a flush, or at the
//                  start: flush:0 is BASE itself);
//   cut:K:N        the first K epochs whole, then a subset of epoch K's writes chosen by the
//                  number N, applied in an order chosen by N; the last one applied, when it
//                  spans several sectors, may be torn: only its first sectors reach the disk.
// A sector (4096 bytes, the sector size of the loop devices of scripts/crash-test.sh) is written
// whole or not at all, as on a disk with 4096-byte sectors: the file systems' own metadata does
// not survive a sector with part old, part new bytes (their superblocks and logs are checked by
// sums), so such a state would test the file system, not the program on it.
// A plan holds every flush state and SAMPLES cut states spread over the epochs, all chosen by
// SEED alone: the same log and seed give the same plan on any machine.
// The log ends with a mark where the program ended and said what it did. A state that a cut
// after that moment can leave is "said": every flushed write whole (flush:K with no write in
// a later flushed epoch), or those and some of the writes not flushed when the program ended
// (cut:K:N in that last epoch). Any other state is "during" the run.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr std::uint64_t sectorBytes = 4096;

struct Write {
    std::uint64_t offset;
    std::uint32_t length;
    const unsigned char *data;
};

struct Log {
    std::vector<std::vector<Write>> epochs; // the writes between one flush and the next
    bool marked = false;
    std::string said; // the mark's text
};

[[noreturn]] void fail(const std::string &message)
{
    std::fprintf(stderr, "crash_states: %s\n", message.c_str());
    std::exit(2);
}

std::uint64_t littleEndian(const unsigned char *bytes, int size)
{
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// The log is mapped, not read: the writes point into it.
Log readLog(const char *path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0)
        fail(std::string("cannot open ") + path + ": " + std::strerror(errno));
    auto size = static_cast<std::size_t>(info.st_size);
    const unsigned char *bytes = nullptr;
    if (size > 0) {
        void *mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED)
            fail(std::string("cannot map ") + path + ": " + std::strerror(errno));
        bytes = static_cast<const unsigned char *>(mapped);
    }
    close(fd);
    Log log;
    log.epochs.emplace_back();
    for (std::size_t at = 0; at < size;) {
        unsigned char kind = bytes[at++];
        if (log.marked)
            fail(std::string(path) + " goes on after its mark");
        if (kind == 'F') {
            log.epochs.emplace_back();
            continue;
        }
        if (kind == 'M' && size - at >= 4) {
            auto length = static_cast<std::size_t>(littleEndian(bytes + at, 4));
            at += 4;
            if (size - at < length)
                fail(std::string(path) + " ends inside its mark");
            log.said.assign(reinterpret_cast<const char *>(bytes + at), length);
            at += length;
            log.marked = true;
            continue;
        }
        if (kind != 'W' || size - at < 12)
            fail(std::string(path) + " is not a whole log of writes");
        Write write{littleEndian(bytes + at, 8),
                    static_cast<std::uint32_t>(littleEndian(bytes + at + 8, 4)), nullptr};
        at += 12;
        if (size - at < write.length)
            fail(std::string(path) + " ends inside a write");
        write.data = bytes + at;
        at += write.length;
        log.epochs.back().push_back(write);
    }
    return log;
}

std::uint64_t sectorsOf(const Write &write)
{
    if (write.length == 0)
        return 0;
    return (write.offset + write.length - 1) / sectorBytes - write.offset / sectorBytes + 1;
}

// Cut states an epoch can give that differ from one another often enough to try: its subsets,
// and for a single write the ways to tear it.
std::size_t room(const std::vector<Write> &writes)
{
    if (writes.empty())
        return 0;
    if (writes.size() == 1)
        return static_cast<std::size_t>(sectorsOf(writes[0]) - 1);
    if (writes.size() >= 16)
        return SIZE_MAX;
    return std::size_t{1} << writes.size();
}

// The epoch open when the program ended: the last one, whose writes were never flushed.
std::size_t lastEpoch(const Log &log)
{
    return log.epochs.size() - 1;
}

// Whether flush:K holds every write flushed before the mark.
bool flushedAtMark(const Log &log, std::size_t k)
{
    for (; k < lastEpoch(log); ++k)
        if (!log.epochs[k].empty())
            return false;
    return true;
}

void printState(const Log &log, bool saidOnly, bool said, const std::string &state)
{
    said = said && log.marked;
    if (!saidOnly || said)
        std::printf("%s %s\n", state.c_str(), said ? "said" : "during");
}

std::string flushState(std::size_t k)
{
    return "flush:" + std::to_string(k);
}

void plan(const Log &log, std::uint64_t seed, std::size_t samples, bool saidOnly)
{
    // The flush state after the last epoch with writes before the mark holds just the writes
    // flushed by then: always planned, and "said".
    printState(log, saidOnly, flushedAtMark(log, 0), flushState(0));
    std::vector<std::size_t> epochsWithWrites;
    for (std::size_t k = 0; k < log.epochs.size(); ++k) {
        if (log.epochs[k].empty())
            continue;
        epochsWithWrites.push_back(k);
        printState(log, saidOnly, flushedAtMark(log, k + 1), flushState(k + 1));
    }
    // Samples go round the epochs, one each in turn, until they are spent or every epoch has
    // as many as it can differ in.
    std::vector<std::size_t> taken(log.epochs.size(), 0);
    std::mt19937_64 numbers(seed);
    for (bool placed = true; samples > 0 && placed;) {
        placed = false;
        for (std::size_t k : epochsWithWrites) {
            if (samples == 0)
                break;
            if (taken[k] >= room(log.epochs[k]))
                continue;
            ++taken[k];
            --samples;
            placed = true;
            printState(log, saidOnly, k == lastEpoch(log),
                       "cut:" + std::to_string(k) + ":" + std::to_string(numbers() >> 16));
        }
    }
}

void writeAt(int fd, const unsigned char *data, std::size_t size, std::uint64_t offset)
{
    while (size > 0) {
        ssize_t done = pwrite(fd, data, size, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            fail(std::string("cannot write the state: ") + std::strerror(errno));
        data += done;
        size -= static_cast<std::size_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
}

// Copies the parts of BASE that hold data; its holes stay holes.
int copyBase(const char *base, const char *out)
{
    int from = open(base, O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (from < 0 || fstat(from, &info) != 0)
        fail(std::string("cannot open ") + base + ": " + std::strerror(errno));
    int to = open(out, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (to < 0 || ftruncate(to, info.st_size) != 0)
        fail(std::string("cannot make ") + out + ": " + std::strerror(errno));
    std::vector<unsigned char> chunk(1 << 20);
    for (off_t at = 0; at < info.st_size;) {
        off_t data = lseek(from, at, SEEK_DATA);
        if (data < 0)
            break;
        off_t hole = lseek(from, data, SEEK_HOLE);
        for (at = data; at < hole;) {
            ssize_t got = pread(from, chunk.data(),
                                static_cast<std::size_t>(std::min<off_t>(hole - at, 1 << 20)), at);
            if (got <= 0)
                fail(std::string("cannot read ") + base + ": " + std::strerror(errno));
            writeAt(to, chunk.data(), static_cast<std::size_t>(got),
                    static_cast<std::uint64_t>(at));
            at += got;
        }
    }
    close(from);
    return to;
}

void build(const Log &log, const char *base, const char *out, const std::string &state)
{
    std::size_t epoch = 0;
    unsigned long long number = 0;
    bool cut = false;
    if (std::sscanf(state.c_str(), "flush:%zu", &epoch) == 1 && state.starts_with("flush:")) {
        if (epoch > log.epochs.size())
            fail("no such state: " + state);
    } else if (std::sscanf(state.c_str(), "cut:%zu:%llu", &epoch, &number) == 2 &&
               state.starts_with("cut:")) {
        cut = true;
        if (epoch >= log.epochs.size() || log.epochs[epoch].empty())
            fail("no such state: " + state);
    } else {
        fail("not a state: " + state);
    }
    int fd = copyBase(base, out);
    std::size_t whole = 0;
    for (std::size_t k = 0; k < epoch; ++k)
        for (const Write &write : log.epochs[k]) {
            writeAt(fd, write.data, write.length, write.offset);
            ++whole;
        }
    std::printf("%zu writes of %zu epochs whole", whole, epoch);
    if (cut) {
        const std::vector<Write> &writes = log.epochs[epoch];
        std::mt19937_64 numbers(number);
        std::vector<std::size_t> chosen;
        for (std::size_t i = 0; i < writes.size(); ++i)
            if (numbers() & 1)
                chosen.push_back(i);
        if (chosen.empty())
            chosen.push_back(numbers() % writes.size());
        std::shuffle(chosen.begin(), chosen.end(), numbers);
        // A single write kept whole is the next flush state: that one is always torn.
        bool tear = writes.size() == 1 || (numbers() & 1) != 0;
        std::printf(", then %zu of the next epoch's %zu writes:", chosen.size(), writes.size());
        for (std::size_t n = 0; n < chosen.size(); ++n) {
            const Write &write = writes[chosen[n]];
            std::size_t length = write.length;
            std::uint64_t sectors = sectorsOf(write);
            if (n + 1 == chosen.size() && tear && sectors > 1) {
                // Cut at a sector boundary inside the write: 1 to sectors - 1 sectors stay.
                std::uint64_t end =
                    (write.offset / sectorBytes + 1 + numbers() % (sectors - 1)) * sectorBytes;
                length = static_cast<std::size_t>(end - write.offset);
                std::printf(" %zu (torn: %zu of %u bytes)", chosen[n], length, write.length);
            } else {
                std::printf(" %zu", chosen[n]);
            }
            writeAt(fd, write.data, length, write.offset);
        }
    }
    std::printf("\n");
    if (close(fd) != 0)
        fail(std::string("cannot write ") + out + ": " + std::strerror(errno));
}

void usage()
{
    std::fprintf(stderr, "usage: crash_states plan LOG SEED SAMPLES [said]\n"
                         "       crash_states build LOG BASE OUT STATE\n"
                         "       crash_states count LOG\n"
                         "       crash_states said LOG\n");
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        usage();
    std::string command = argv[1];
    if (command == "plan" && (argc == 5 || (argc == 6 && std::string(argv[5]) == "said"))) {
        plan(readLog(argv[2]), std::strtoull(argv[3], nullptr, 10),
             std::strtoull(argv[4], nullptr, 10), argc == 6);
    } else if (command == "said" && argc == 3) {
        Log log = readLog(argv[2]);
        if (!log.marked)
            fail(std::string(argv[2]) + " has no mark of the program's end");
        std::printf("%s\n", log.said.c_str());
    } else if (command == "count" && argc == 3) {
        Log log = readLog(argv[2]);
        std::size_t writes = 0;
        for (const std::vector<Write> &epoch : log.epochs)
            writes += epoch.size();
        std::printf("%zu writes, %zu flushes recorded\n", writes, log.epochs.size() - 1);
    } else if (command == "build" && argc == 6) {
        build(readLog(argv[2]), argv[3], argv[4], argv[5]);
    } else {
        usage();
    }
    return 0;
}
