#include "store_file_diff.h"

#include "file_fingerprint.h"
#include "other_content.h"
#include "store/store_reading.h"

namespace
{

struct StoreSide {
    LoadedStore store;
    std::vector<PublishedApi> apis;
    std::vector<std::string> names;
    SoftwareModule current;
    std::vector<bool> read; // which modules have been read
    size_t unreadFrom = 0;  // none before it is left unread
    bool failed = false;
    std::string error;
};

bool openSide(const std::string &path, StoreSide &side)
{
    if (!openStore(path, side.store, side.error) ||
        !readPublishedApis(side.store, side.apis, side.error) ||
        !readModuleNames(side.store, side.names, side.error))
        return false;
    side.read.assign(side.names.size(), false);
    return true;
}

const SoftwareModule *moduleAt(StoreSide &side, size_t index)
{
    if (!readModuleAt(side.store, index, side.current, side.error)) {
        side.failed = true;
        return nullptr;
    }
    side.read[index] = true;
    return &side.current;
}

// Reads the modules the comparison did not need, up to `end`, for a failure a whole read would
// meet.
bool readRest(StoreSide &side, size_t end)
{
    SoftwareModule module;
    for (; side.unreadFrom < end; ++side.unreadFrom)
        if (!side.read[side.unreadFrom] &&
            !readModuleAt(side.store, side.unreadFrom, module, side.error)) {
            side.failed = true;
            return false;
        }
    return true;
}

bool failedAt(DiffSide which, FileDiffFailure &failure)
{
    failure.side = which;
    return false;
}

bool failedAt(StoreSide &side, DiffSide which, FileDiffFailure &failure)
{
    failure.error = side.error;
    return failedAt(which, failure);
}

// B failed: A's failure comes first when A has one anywhere.
bool failedInB(StoreSide &a, StoreSide &b, FileDiffFailure &failure)
{
    if (!readRest(a, a.names.size()))
        return failedAt(a, DiffSide::a, failure);
    return failedAt(b, DiffSide::b, failure);
}

// Modules known alike are not read.
void passOver(StoreSide &side, const KnownAlike &knownAlike)
{
    for (size_t i = 0; i < side.names.size(); ++i)
        side.read[i] = knownAlike(side.names[i]);
}

bool diffThroughLibrary(const std::string &pathA, const std::string &pathB, StoreDiff &diff,
                        FileDiffFailure &failure, const KnownAlike &knownAlike)
{
    StoreSide a;
    StoreSide b;
    if (!openSide(pathA, a))
        return failedAt(a, DiffSide::a, failure);
    if (!openSide(pathB, b))
        return failedInB(a, b, failure);
    passOver(a, knownAlike);
    passOver(b, knownAlike);
    diffPublishedApis(a.apis, b.apis, diff);
    // A's modules are asked for in order; those before one asked for that are not in B are read
    // on the way, so that A's first failure is the one a whole read would meet.
    auto sourceA = [&a](size_t index) { return readRest(a, index) ? moduleAt(a, index) : nullptr; };
    auto sourceB = [&b](size_t index) { return moduleAt(b, index); };
    if (!diffModules(a.names, b.names, sourceA, sourceB, diff, knownAlike))
        return a.failed ? failedAt(a, DiffSide::a, failure) : failedInB(a, b, failure);
    if (!readRest(a, a.names.size()))
        return failedAt(a, DiffSide::a, failure);
    if (!readRest(b, b.names.size()))
        return failedAt(b, DiffSide::b, failure);
    return true;
}

// A file that changed between its reading and the end of the comparison may have been read in
// two states.
bool unchangedSinceRead(const std::string &path, const StoreFileOutline &outline, DiffSide side,
                        FileDiffFailure &failure)
{
    FileFingerprint now;
    if (fingerprintFile(path, now, failure.error) && now == outline.fingerprint)
        return true;
    if (failure.error.empty())
        failure.error = "it changed while kestrum-store compared it; compare again";
    return failedAt(side, failure);
}

} // namespace

bool diffStoreFiles(const std::string &pathA, const std::string &pathB, StoreDiff &diff,
                    FileDiffFailure &failure)
{
    // Each file is read for what the library does not show before the library loads both, so
    // that neither reading is held beside the loaded stores. A file that cannot be read is
    // told in the library's words when the library cannot load it either.
    StoreFileOutline outlineA;
    StoreFileOutline outlineB;
    std::string errorA;
    std::string errorB;
    bool readA = false;
    bool readB = false;
    {
        std::string memory;
        readA = readStoreFileOutline(pathA, outlineA, errorA, memory);
        readB = readStoreFileOutline(pathB, outlineB, errorB, memory);
    }
    auto knownAlike = [&outlineA, &outlineB](const std::string &name) {
        return sameModuleInBoth(outlineA, outlineB, name);
    };
    if (!diffThroughLibrary(pathA, pathB, diff, failure, knownAlike))
        return false;
    failure.error = readA ? errorB : errorA;
    if (!readA || !readB)
        return failedAt(readA ? DiffSide::b : DiffSide::a, failure);
    diffOtherContent(outlineA, outlineB, diff);
    return unchangedSinceRead(pathA, outlineA, DiffSide::a, failure) &&
           unchangedSinceRead(pathB, outlineB, DiffSide::b, failure);
}
