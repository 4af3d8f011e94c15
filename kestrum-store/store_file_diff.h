// `diff` of two store files, read a module at a time: both stores are loaded at once, but of
// their contents only the Published APIs, the names of the modules and one module of each are
// held, never two whole contents. A module that both files hold alike, element for element
// (other_content.h), is not read through the library, which reads equal content alike; every
// other module of both is read, so that a store that cannot be read through fails the
// comparison as a whole read would, and A's failure is the one told when both fail, as when A
// is read whole before B. What the library does not show is compared as well, and a file that
// changes while it is compared fails the comparison.
#ifndef KESTRUM_STORE_FILE_DIFF_H
#define KESTRUM_STORE_FILE_DIFF_H

#include "store_diff.h"

#include <string>

enum class DiffSide { a, b };

struct FileDiffFailure {
    DiffSide side = DiffSide::a;
    std::string error;
};

bool diffStoreFiles(const std::string &pathA, const std::string &pathB, StoreDiff &diff,
                    FileDiffFailure &failure);

#endif
