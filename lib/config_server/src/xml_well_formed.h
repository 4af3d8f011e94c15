// The first look at a store file's bytes: are they a well-formed XML 1.0 document that a store
// may be? expat, a strict parser, judges the bytes before pugixml builds its tree of them, since
// pugixml accepts much that XML does not (text after the root element, undefined entities, "--"
// in comments, a bare '<' in an attribute value, ...) and would change it on the next save.
//
// Beyond well-formedness it refuses, as it reads:
// - a document type declaration, before its internal subset is read (no entity is expanded);
// - a root element other than the store's, before the rest of the file is read;
// - a declared encoding other than UTF-8: the file is read, and saved, as UTF-8;
// - elements nested deeper than maxElementDepth, known to the store or not, so that no later
//   step (pugixml's tree, its destruction, the save's indentation) grows with a file's depth;
// - a file whose tree would take more memory than the load's budget (treeMemoryBudget), counted
//   from what the tree will hold: the file's bytes, which it keeps, and a node for each element,
//   text, comment and processing instruction and a record for each attribute. A store of empty
//   unknown elements takes some 17 times its size; an ordinary store 3 to 4 times.
#ifndef KESTRUM_CONFIG_SERVER_XML_WELL_FORMED_H
#define KESTRUM_CONFIG_SERVER_XML_WELL_FORMED_H

#include "load_failure.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace config_server
{

// The root element is level 1, a module's own data components are level 4, so the deepest
// component (level 256) may still hold unknown content some levels deep.
inline constexpr int maxElementDepth = 300;

// What pugixml's tree takes for a node and for an attribute (with its allocator's share).
inline constexpr std::uint64_t treeBytesPerNode = 8 * sizeof(void *);
inline constexpr std::uint64_t treeBytesPerAttribute = 5 * sizeof(void *);

// A load may take this many times the file's size in memory, and never less than the floor: an
// ordinary store of any size under the file limit loads, a store made to take far more than its
// size does not.
inline constexpr std::uint64_t treeMemoryPerFileByte = 8;
inline constexpr std::uint64_t treeMemoryFloor = std::uint64_t(16) << 20;
inline constexpr const char *treeMemoryBudgetText =
    "8 times the file's size, and at least 16777216 bytes (16 MiB)";

std::uint64_t treeMemoryBudget(std::uint64_t fileBytes);

// Judges a file's bytes piece by piece as they are read, so that a file that is no store (a log,
// a binary, another XML document) is refused before the rest of it is read.
struct WellFormedCheck {
    explicit WellFormedCheck(LoadFailure &failure);
    ~WellFormedCheck();
    WellFormedCheck(const WellFormedCheck &) = delete;
    WellFormedCheck &operator=(const WellFormedCheck &) = delete;

    // Takes the bytes read so far (the earlier ones unchanged, in the same place), the last time
    // with atEnd. Answers false once they are refused: the failure then says why and where
    // (offset, line and column), or that memory ran out.
    bool feed(std::string_view readSoFar, bool atEnd) noexcept;
    // True once the end was fed and every byte passed.
    bool passed() const;
    // The memory the tree of the bytes fed so far will take, by the count above.
    std::uint64_t treeBytes() const;

    struct Reading;

  private:
    std::unique_ptr<Reading> reading;
};

} // namespace config_server

#endif
