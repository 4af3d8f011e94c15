/*
 * Parses a PE file's section table from its raw bytes and looks for delay-load import descriptors.
 * It scans every section for 32-byte records whose fields pass a set of checks, and collects the
 * imported function names of each DLL named. PeImage holds the whole file and its sections; its
 * readers give 0 or empty text for anything outside the file, so malformed input fails a check
 * instead of reading out of range. readDelayImports calls readPeImage first, then follows each
 * candidate's RVAs through offsetOf and textAt, and walks its name table with namesOfTable.
 */
#include "delay_import_reader.h"

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// The fields are filled from a section header in the order virtual address, virtual size, raw
// size, raw offset.
struct Section {
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    uint32_t rawSize = 0;
    uint32_t rawOffset = 0;
};

struct PeImage {
    std::vector<unsigned char> bytes;
    std::vector<Section> sections;
    bool is64 = false;

    // Little-endian; any read that reaches past the end gives 0, which the callers' checks then
    // reject.
    uint32_t u32(std::size_t at) const
    {
        if (at + 4 > bytes.size())
            return 0;
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
               static_cast<uint32_t>(bytes[at + 3]) << 24;
    }
    uint16_t u16(std::size_t at) const
    {
        return at + 2 > bytes.size() ? 0 : static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
    }

    // The file offset of the RVA, when a section holds it in the file.
    std::optional<std::size_t> offsetOf(uint32_t rva) const
    {
        // Only the raw size counts, so an RVA in a section's part that is absent from the file
        // gives none. For example, with address 0x1000, raw size 0x200 and offset 0x400, RVA
        // 0x1010 maps to 0x410, while 0x1200 matches nothing.
        for (const Section &section : sections)
            if (rva >= section.virtualAddress && rva - section.virtualAddress < section.rawSize)
                return std::size_t{section.rawOffset} + (rva - section.virtualAddress);
        return std::nullopt;
    }

    // The NUL-terminated text of printable characters at the RVA; empty when there is none.
    std::string textAt(uint32_t rva) const
    {
        std::optional<std::size_t> at = offsetOf(rva);
        std::string text;
        // An RVA with no file offset starts at the end, so the loop does not run and the text is
        // empty.
        for (std::size_t i = at.value_or(bytes.size()); i < bytes.size() && bytes[i] != 0; ++i) {
            // A byte that is not printable, or text growing past 257 characters, rejects the whole
            // text.
            if (!std::isprint(bytes[i]) || text.size() > 256)
                return "";
            text += static_cast<char>(bytes[i]);
        }
        return text;
    }
};

// Reads the entire file into memory; a missing or unreadable file gives no bytes and fails the
// size check below.
bool readPeImage(const fs::path &file, PeImage &image)
{
    std::ifstream in(file, std::ios::binary);
    image.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Requires at least 0x40 bytes, which covers the 32-bit value read at 0x3c, and the tested
    // 16-bit value at the start.
    if (image.bytes.size() < 0x40 || image.u16(0) != 0x5a4d)
        return false;
    std::size_t pe = image.u32(0x3c);
    // An offset past the file reads 0 here, which fails this test.
    if (image.u32(pe) != 0x4550)
        return false;
    uint16_t sectionCount = image.u16(pe + 6);
    uint16_t optionalHeaderSize = image.u16(pe + 20);
    // The 16-bit value at pe + 24 decides whether name table entries are 8 bytes or 4.
    image.is64 = image.u16(pe + 24) == 0x20b;
    // The section table follows the optional header, whose size is read from the file rather than
    // assumed.
    std::size_t table = pe + 24 + optionalHeaderSize;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        // Each section header is 40 bytes; a table running past the file yields zeroed sections,
        // which offsetOf never matches for nonzero sizes.
        std::size_t entry = table + 40 * std::size_t{i};
        image.sections.push_back({image.u32(entry + 12), image.u32(entry + 8),
                                  image.u32(entry + 16), image.u32(entry + 20)});
    }
    return !image.sections.empty();
}

std::string lowerCase(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The names of the import name table at the RVA, up to its empty entry; false when an entry is
// no name (an ordinal) or cannot be read.
bool namesOfTable(const PeImage &image, uint32_t rva, std::set<std::string> &names)
{
    std::optional<std::size_t> at = image.offsetOf(rva);
    std::size_t entrySize = image.is64 ? 8 : 4;
    for (; at && *at + entrySize <= image.bytes.size(); *at += entrySize) {
        uint32_t low = image.u32(*at);
        uint32_t high = image.is64 ? image.u32(*at + 4) : 0;
        // A zero entry ends the table, and the table counts only if it held at least one name.
        if (low == 0 && high == 0)
            return !names.empty();
        // The top bit of the high word marks an ordinal in 64-bit files, and the top bit of the
        // low word in 32-bit ones.
        bool byOrdinal = image.is64 ? (high & 0x80000000u) != 0 : (low & 0x80000000u) != 0;
        // Ordinals and 64-bit entries with a nonzero high word get no name. Otherwise the name
        // starts two bytes past the entry's RVA.
        std::string name = byOrdinal || high != 0 ? "" : image.textAt(low + 2);
        if (name.empty())
            return false;
        names.insert(name);
    }
    // Reached when the table leaves the file or its RVA maps nowhere, so an unterminated table
    // gives no names.
    return false;
}

} // namespace

bool readDelayImports(const fs::path &file,
                      std::map<std::string, std::set<std::string>> &functionsByDll)
{
    PeImage image;
    if (!readPeImage(file, image))
        return false;
    functionsByDll.clear();
    // A descriptor: attributes (1: RVAs), the DLL's name, its module handle, its import address
    // table, its import name table, then three fields of no concern here: 32 bytes.
    for (const Section &section : image.sections)
        for (std::size_t at = section.rawOffset;
             at + 32 <= std::size_t{section.rawOffset} + section.rawSize; at += 4) {
            // Candidates are tried at every 4-byte step, so the descriptors need not sit at any
            // known place.
            if (image.u32(at) != 1)
                continue;
            std::string dll = lowerCase(image.textAt(image.u32(at + 4)));
            // The name must end in ".dll" with at least one character before it, and the address
            // table RVA must map into the file.
            if (dll.size() < 5 || dll.compare(dll.size() - 4, 4, ".dll") != 0 ||
                !image.offsetOf(image.u32(at + 12)))
                continue;
            std::set<std::string> names;
            // A DLL found in several descriptors collects the names of all of them.
            if (namesOfTable(image, image.u32(at + 16), names))
                functionsByDll[dll].insert(names.begin(), names.end());
        }
    // Once the file parses, the result is true even when no descriptor was found.
    return true;
}
