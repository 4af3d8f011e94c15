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
//
// The same reading tells which software modules two files hold alike, element for element:
// those need not be compared through the library, which reads equal content alike.
#ifndef KESTRUM_STORE_OTHER_CONTENT_H
#define KESTRUM_STORE_OTHER_CONTENT_H

#include "file_fingerprint.h"
#include "store_diff.h"

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// What one element holds beyond its properties: named items (unknown attributes, a value the
// library does not read, the state of a version number), sorted by name, and its other child
// nodes in a canonical form, in order.
struct UnshownItems {
    std::vector<std::pair<std::string, std::string>> items;
    std::string content;

    bool empty() const
    {
        return items.empty() && content.empty();
    }
    bool operator==(const UnshownItems &other) const = default;
    bool operator<(const UnshownItems &other) const
    {
        return items != other.items ? items < other.items : content < other.content;
    }
};

// The Published APIs of one identity (name, type, major and minor version as the library reads
// them; entries lacking a version number may share one).
struct UnshownApis {
    PublishedApi api;
    std::vector<UnshownItems> elements;
};

// A data component that keeps unshown content, or holds one that does, by name in its
// structure. Only those are kept, so an outline grows with the unshown content, not with the
// store.
struct UnshownComponent {
    std::string name;
    UnshownItems own;
    std::vector<UnshownComponent> children; // sorted by name
};

// What a reference keeps unshown, and what the library does not show of the Published API it
// names: an index into StoreFileOutline::referredTexts, which holds that text once however
// many references name the Published API.
struct UnshownReference {
    static constexpr std::size_t nothingReferred = static_cast<std::size_t>(-1);
    UnshownItems own;
    std::size_t referred = nothingReferred;
};

struct UnshownModule {
    UnshownItems own;
    // By the key of the Published API referred to.
    std::map<std::string, std::pair<PublishedApi, std::vector<UnshownReference>>> references;
    std::vector<UnshownComponent> components; // sorted by name
};

// A 128-bit hash of a module's element as it stands in the file, its references counted by the
// Published API they name, not by its id.
struct ModuleDigest {
    uint64_t high = 0;
    uint64_t low = 0;
    bool known = false;
    bool operator==(const ModuleDigest &) const = default;
};

struct StoreFileOutline {
    FileFingerprint fingerprint;             // of the bytes read
    bool storeFormat = false;                // false: nothing below was read
    UnshownItems store;                      // of the root, its two collections and around the root
    std::map<std::string, UnshownApis> apis; // by a key of the identity
    std::map<std::string, UnshownModule> modules;          // by name: those with unshown content
    std::unordered_map<std::string, ModuleDigest> digests; // by name: every module
    // What each Published API that references name holds unshown, as one line: each text once,
    // sorted, so that an index orders and tells apart the texts of one file.
    std::vector<std::string> referredTexts;
};

// Reads what the library does not show of a store file, and its module digests. The file's
// bytes are read into `memory`, which a second store file of about the same size read after it
// then finds already in use by the process.
bool readStoreFileOutline(const std::string &path, StoreFileOutline &outline, std::string &error,
                          std::string &memory);

// Whether the module of that name stands in both files alike.
bool sameModuleInBoth(const StoreFileOutline &a, const StoreFileOutline &b,
                      const std::string &name);

// Adds to `diff` what differs in the content the library does not show, at the places both
// stores hold (what is added or removed as a whole is already in `diff`).
void diffOtherContent(const StoreFileOutline &a, const StoreFileOutline &b, StoreDiff &diff);

// Both files read and compared so. False when a file cannot be read; `error` says why and
// `failedSide` is 'a' or 'b'.
bool diffOtherContent(const std::string &pathA, const std::string &pathB, StoreDiff &diff,
                      std::string &error, char &failedSide);

#endif
