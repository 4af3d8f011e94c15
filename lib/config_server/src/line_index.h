// Line and column of any byte of a file whose bytes are about to be changed in place.
//
// pugixml parses a store file in place: it ends names with zero bytes and moves decoded text
// over the references it replaces, so the bytes no longer tell where a line starts. The index
// keeps, for every byte, whether it is a line feed and whether it continues a UTF-8 character:
// two bits per byte, not a second copy of a file that may be very large.
#ifndef KESTRUM_CONFIG_SERVER_LINE_INDEX_H
#define KESTRUM_CONFIG_SERVER_LINE_INDEX_H

#include "utf8_text.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace config_server
{

struct LineIndex {
    std::vector<std::uint64_t> lineFeeds;     // bit i of word i / 64: byte i is '\n'
    std::vector<std::uint64_t> continuations; // bit i: byte i is 10xxxxxx
    std::size_t size = 0;
};

LineIndex indexLines(std::string_view bytes);

// The same answer as lineColumnAt() gives for the bytes the index was made of.
LineColumn lineColumnIn(const LineIndex &index, std::size_t offset);

} // namespace config_server

#endif
