#include "store_file_diff.h"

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

bool failedAt(StoreSide &side, DiffSide which, FileDiffFailure &failure)
{
    failure.side = which;
    failure.error = side.error;
    return false;
}

// B failed: A's failure comes first when A has one anywhere.
bool failedInB(StoreSide &a, StoreSide &b, FileDiffFailure &failure)
{
    if (!readRest(a, a.names.size()))
        return failedAt(a, DiffSide::a, failure);
    return failedAt(b, DiffSide::b, failure);
}

bool diffThroughLibrary(const std::string &pathA, const std::string &pathB, StoreDiff &diff,
                        FileDiffFailure &failure)
{
    StoreSide a;
    StoreSide b;
    if (!openSide(pathA, a))
        return failedAt(a, DiffSide::a, failure);
    if (!openSide(pathB, b))
        return failedInB(a, b, failure);
    diffPublishedApis(a.apis, b.apis, diff);
    // A's modules are asked for in order; those before one asked for that are not in B are read
    // on the way, so that A's first failure is the one a whole read would meet.
    auto sourceA = [&a](size_t index) { return readRest(a, index) ? moduleAt(a, index) : nullptr; };
    auto sourceB = [&b](size_t index) { return moduleAt(b, index); };
    if (!diffModules(a.names, b.names, sourceA, sourceB, diff))
        return a.failed ? failedAt(a, DiffSide::a, failure) : failedInB(a, b, failure);
    if (!readRest(a, a.names.size()))
        return failedAt(a, DiffSide::a, failure);
    if (!readRest(b, b.names.size()))
        return failedAt(b, DiffSide::b, failure);
    return true;
}

} // namespace

bool diffStoreFiles(const std::string &pathA, const std::string &pathB, StoreDiff &diff,
                    FileDiffFailure &failure)
{
    // The content the library does not show is read once both stores are closed.
    if (!diffThroughLibrary(pathA, pathB, diff, failure))
        return false;
    char side = 'a';
    if (diffOtherContent(pathA, pathB, diff, failure.error, side))
        return true;
    failure.side = side == 'a' ? DiffSide::a : DiffSide::b;
    return false;
}
