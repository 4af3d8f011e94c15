// What a store file holds that the library keeps, and writes back when it saves, but shows
// through no property: attributes and elements it does not know, comments, processing
// instructions and text, the value of a data component whose type it does not read (an `Enum`),
// and whether a Published API's version numbers are set at all (absent reads as 0).
//
// Two stores the library reads alike may still differ there, and a restore would change it; so
// `diff` and restore compare it as well, by the same identities as the rest of the comparison.
// A file in a form other than the store format documented in docs/store-format.md (a library
// of another maker may write one) is compared byte for byte instead: its unshown content cannot
// be told from its layout, so two such files are never called equal when their bytes differ.
#ifndef KESTRUM_STORE_OTHER_CONTENT_H
#define KESTRUM_STORE_OTHER_CONTENT_H

#include "store_diff.h"

#include <string>

// Adds to `diff` what differs in the content the library does not show between the store files
// A and B, at the places both hold (what is added or removed as a whole is already in `diff`).
// False when a file cannot be read; `error` says why and `failedSide` is 'a' or 'b'.
bool diffOtherContent(const std::string &pathA, const std::string &pathB, StoreDiff &diff,
                      std::string &error, char &failedSide);

#endif
