/*
 * Test hooks whose settings are read from environment variables on first use and kept in one
 * static Settings. shouldFail runs before every guarded call: it counts the call overall and per
 * operation, can end the process at a given call, logs the operation name, and says whether this
 * call must fail with the configured status. The other hooks are called from save and load steps:
 * they can pause at a named step until a gate file appears, fail a step with an I/O error, end the
 * process at a step or partway through writing a temporary file, change the save lock wait and
 * record handle counts. Each is noexcept and, when anything throws, acts as if no setting applied.
 */
#include "fault_injection.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace config_server::fault_injection
{

namespace
{

// The status of a process ended by IVICONFIG_ABORT_AT, as abort() gives on Windows.
constexpr int abortExitStatus = 3;

// One item of IVICONFIG_FAIL_OPERATION: an operation name, and which of its calls fails, counting
// from 1.
struct FailureSpec {
    std::string operation;
    long long onlyCall = 0; // 0: every call of the operation
};

struct Settings {
    long long failCall = 0;
    std::vector<FailureSpec> failOperations;
    IviStatus status = IVICONFIG_ERROR_INJECTED;
    std::FILE *callLog = nullptr;
    std::string serializeGate;
    std::string abortAt;
    long long abortAtCall = 0;      // "call:N"
    long long abortAtTempByte = -1; // "byte:N"
    std::string holdAt;
    std::string holdGate;
    long long holdArrivals = 0; // saves or loads that got to the step of IVICONFIG_HOLD_AT=STEP#N
    std::string ioErrorAt;
    long long ioErrorArrivals = 0; // saves that got to the step of IVICONFIG_IO_ERROR_AT=STEP#N
    std::string lockWaitMilliseconds;
    std::string lockWaiting;
    std::string handleReport;
    long long calls = 0;
    std::map<std::string, long long> callsByOperation;
};

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Splits on commas, "a,b#2" giving {a, every call} and {b, call 2}; the number after '#' is read
// by atoll, so a non-number gives 0, every call. Empty names are skipped, so an empty variable
// yields no specs.
std::vector<FailureSpec> parseOperations(const std::string &text)
{
    std::vector<FailureSpec> specs;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::size_t hash = item.find('#');
        FailureSpec spec{item.substr(0, hash), 0};
        if (hash != std::string::npos)
            spec.onlyCall = std::atoll(item.c_str() + hash + 1);
        if (!spec.operation.empty())
            specs.push_back(spec);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return specs;
}

Settings readSettings()
{
    Settings settings;
    // atoll gives 0 for an unset or non-numeric value, which turns the whole-call failure off.
    settings.failCall = std::atoll(environment("IVICONFIG_FAIL_CALL").c_str());
    settings.failOperations = parseOperations(environment("IVICONFIG_FAIL_OPERATION"));
    std::string status = environment("IVICONFIG_FAIL_STATUS");
    if (!status.empty())
        settings.status = static_cast<IviStatus>(std::strtoll(status.c_str(), nullptr, 0));
    std::string log = environment("IVICONFIG_CALL_LOG");
    if (!log.empty())
        settings.callLog = std::fopen(log.c_str(), "ab"); // lines end alike on every platform
    settings.serializeGate = environment("IVICONFIG_SERIALIZE_GATE");
    settings.abortAt = environment("IVICONFIG_ABORT_AT");
    // call:N and byte:N become numbers; any other value is compared whole with a step name in
    // endProcessAfterSaveStep.
    if (settings.abortAt.starts_with("call:"))
        settings.abortAtCall = std::atoll(settings.abortAt.c_str() + 5);
    if (settings.abortAt.starts_with("byte:"))
        settings.abortAtTempByte = std::atoll(settings.abortAt.c_str() + 5);
    settings.holdAt = environment("IVICONFIG_HOLD_AT");
    settings.holdGate = environment("IVICONFIG_HOLD_GATE");
    settings.ioErrorAt = environment("IVICONFIG_IO_ERROR_AT");
    settings.lockWaitMilliseconds = environment("IVICONFIG_LOCK_WAIT_MS");
    settings.lockWaiting = environment("IVICONFIG_LOCK_WAITING");
    settings.handleReport = environment("IVICONFIG_HANDLE_REPORT");
    return settings;
}

Settings &settings()
{
    // Read once, by whichever hook runs first; later changes to the environment are not seen.
    static Settings instance = readSettings();
    return instance;
}

bool matches(const Settings &state, const std::string &operation, long long callOfOperation)
{
    // failCall counts across all operations: with IVICONFIG_FAIL_CALL=3 the third guarded call
    // fails, whatever its operation.
    if (state.failCall != 0 && state.calls == state.failCall)
        return true;
    for (const FailureSpec &spec : state.failOperations)
        if (spec.operation == operation && (spec.onlyCall == 0 || spec.onlyCall == callOfOperation))
            return true;
    return false;
}

void createEmptyFile(const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (file != nullptr)
        std::fclose(file);
}

// Creates "<gate>.waiting", then waits (at most 60 s) until the gate file exists.
void waitAtGate(const std::string &gate)
{
    // The .waiting file tells the test that this process has arrived; the loop polls every 10 ms
    // and after 60 s goes on as if the gate had opened, and an error from exists counts as not
    // there yet.
    createEmptyFile(gate + ".waiting");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code error;
    while (!std::filesystem::exists(gate, error) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

bool shouldFail(const char *operation, IviStatus &status) noexcept
{
    try {
        Settings &state = settings();
        // Counters advance before any check, so a call that is made to fail still counts; an
        // abortAtCall of 0 never matches, as calls is at least 1 here.
        ++state.calls;
        if (state.calls == state.abortAtCall)
            endProcess();
        long long callOfOperation = ++state.callsByOperation[operation];
        if (state.callLog != nullptr) {
            std::fprintf(state.callLog, "%s\n", operation);
            // Flushed per line, so the log stays complete even when endProcess later ends the
            // process without flushing.
            std::fflush(state.callLog);
        }
        if (!matches(state, operation, callOfOperation))
            return false;
        status = state.status;
        return true;
    } catch (...) {
        // An exception from the counters or the log lets the call run as if nothing were injected.
        return false;
    }
}

void waitAtSerializeGate() noexcept
{
    try {
        const std::string &gate = settings().serializeGate;
        if (!gate.empty())
            waitAtGate(gate);
    } catch (...) {
        return;
    }
}

void holdAfterStep(const char *step) noexcept
{
    try {
        Settings &state = settings();
        // No hold without a gate to wait on; a value that merely begins with the step name but
        // goes on with something other than '#' holds nothing.
        if (state.holdGate.empty() || !state.holdAt.starts_with(step))
            return;
        // "STEP" holds every save (or load) there, "STEP#N" only the Nth that gets there.
        std::string_view rest = std::string_view(state.holdAt).substr(std::strlen(step));
        if (rest.empty())
            waitAtGate(state.holdGate);
        else if (rest[0] == '#' && ++state.holdArrivals == std::atoll(rest.data() + 1))
            waitAtGate(state.holdGate);
    } catch (...) {
        return;
    }
}

bool failsWithIoError(const char *step, std::string &reason) noexcept
{
    try {
        Settings &state = settings();
        if (!state.ioErrorAt.starts_with(step))
            return false;
        // "STEP" fails every save there, "STEP#N" only the Nth save that gets there.
        std::string_view rest = std::string_view(state.ioErrorAt).substr(std::strlen(step));
        // With STEP#3 the first two saves reaching the step pass, the third fails, and later ones
        // pass again as the counter has gone past 3.
        if (!rest.empty() &&
            (rest[0] != '#' || ++state.ioErrorArrivals != std::atoll(rest.data() + 1)))
            return false;
        // As Linux words EIO, on every platform, so that a transcript reads alike everywhere.
        reason = "Input/output error";
        return true;
    } catch (...) {
        return false;
    }
}

unsigned saveLockWaitMilliseconds(unsigned standard) noexcept
{
    try {
        const std::string &text = settings().lockWaitMilliseconds;
        // strtoul reads a value that is not a number as 0 milliseconds.
        return text.empty() ? standard
                            : static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
    } catch (...) {
        return standard;
    }
}

void noteWaitingForSaveLock() noexcept
{
    try {
        const std::string &report = settings().lockWaiting;
        if (!report.empty())
            createEmptyFile(report);
    } catch (...) {
        return;
    }
}

void endProcessAfterSaveStep(const char *step) noexcept
{
    try {
        // Exact equality with the step, so a STEP#N form does not apply here.
        if (settings().abortAt != step)
            return;
    } catch (...) {
        return;
    }
    endProcess();
}

std::size_t tempBytesBeforeAbort(std::uint64_t written, std::size_t size) noexcept
{
    try {
        long long limit = settings().abortAtTempByte;
        // How many of the next size bytes may still be written: limit 100, written 90, size 20
        // gives 10; written 100 or more gives 0; no limit (-1) gives size.
        if (limit < 0 || written + size <= static_cast<std::uint64_t>(limit))
            return size;
        return written >= static_cast<std::uint64_t>(limit)
                   ? 0
                   : static_cast<std::size_t>(static_cast<std::uint64_t>(limit) - written);
    } catch (...) {
        return size;
    }
}

void endProcess() noexcept
{
    // No destructor, no buffer flush, no clean-up: what a crash or a kill leaves behind.
    std::_Exit(abortExitStatus);
}

void reportHandles(std::size_t live, std::size_t peak) noexcept
{
    try {
        const std::string &report = settings().handleReport;
        if (report.empty())
            return;
        // Binary, so that the lines end alike on every platform.
        std::FILE *file = std::fopen(report.c_str(), "ab");
        if (file == nullptr)
            return;
        std::fprintf(file, "live %llu peak %llu\n", static_cast<unsigned long long>(live),
                     static_cast<unsigned long long>(peak));
        std::fclose(file);
    } catch (...) {
        return;
    }
}

} // namespace config_server::fault_injection
