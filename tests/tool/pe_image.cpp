/*
 * Reads a 64-bit PE file's bytes into memory in one go, finds the PE header through the offset
 * stored at 0x3c, checks the PE32+ magic, and keeps the data directory addresses and the section
 * table. Every later read goes through numberAt, which decodes little-endian numbers, and
 * fileOffsetOf, which maps a virtual address to a file offset through the sections. Neither
 * throws: both clear `intact` and return 0, so a walk can run on and the caller checks `intact` at
 * the end. readImports walks the import descriptors and their lookup tables, and readResource
 * walks the three-level resource tree down to one data entry and copies its bytes.
 */
#include "pe_image.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// The optional header's first field must hold this value; any other value, such as that of a
// 32-bit image, makes loadImage return false.
const uint16_t pe32PlusMagic = 0x20b;
// Indexes into directoryAddress, in the order the data directories follow each other in the
// optional header.
const int importDirectory = 1;
const int resourceDirectory = 2;
// Set in a resource directory entry's offset when that entry points to another directory rather
// than to a data entry; it is masked off before the offset is used.
const uint32_t highBit = 0x80000000u;

struct Section {
    uint32_t address = 0;
    uint32_t size = 0;
    uint32_t fileOffset = 0;
};

// The file's bytes and section table; `intact` turns false at the first read past the end or
// of an address that no section holds.
struct PeImage {
    std::string bytes;
    std::vector<Section> sections;
    // Virtual addresses of the first 16 data directories; entries the file does not declare stay
    // 0, which readImports and readResource take as no such directory.
    uint32_t directoryAddress[16] = {};
    bool intact = true;
};

// The loop starts at the last byte and shifts each earlier byte in below it, so the bytes 0x4c
// 0x01 read at size 2 give 0x014c. A read that would end past the file gives 0 and clears intact
// instead of reading out of range.
uint64_t numberAt(PeImage &image, uint64_t offset, int size)
{
    if (offset + size > image.bytes.size()) {
        image.intact = false;
        return 0;
    }
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(image.bytes[offset + i]);
    return value;
}

// Picks the first section whose range [address, address + size) holds the address, with the end
// widened to 64 bits so that it cannot wrap. For example, address 0x2010 in a section at 0x2000
// stored at file offset 0x600 gives 0x610. With no match it clears intact and gives 0.
uint64_t fileOffsetOf(PeImage &image, uint64_t address)
{
    for (const Section &section : image.sections)
        if (address >= section.address && address < uint64_t{section.address} + section.size)
            return address - section.address + section.fileOffset;
    image.intact = false;
    return 0;
}

uint64_t numberAtAddress(PeImage &image, uint64_t address, int size)
{
    return numberAt(image, fileOffsetOf(image, address), size);
}

// Stops at the NUL. A string that runs to the end of the file without one, or an address that no
// section holds, clears intact, and the text gathered so far is returned.
std::string textAtAddress(PeImage &image, uint64_t address)
{
    uint64_t offset = fileOffsetOf(image, address);
    std::string text;
    while (image.intact && offset < image.bytes.size() && image.bytes[offset] != '\0')
        text += image.bytes[offset++];
    if (offset >= image.bytes.size())
        image.intact = false;
    return text;
}

// A missing or unreadable file leaves the bytes empty, so the reads below fail and the signature
// check returns false.
bool loadImage(const fs::path &file, PeImage &image)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    image.bytes = bytes.str();
    uint64_t header = numberAt(image, 0x3c, 4);
    if (numberAt(image, header, 4) != 0x4550) // "PE\0\0"
        return false;
    // The COFF header follows the 4-byte signature: the section count is at +6, the optional
    // header size at +20, and the optional header itself starts at +24.
    uint64_t sectionCount = numberAt(image, header + 6, 2);
    uint64_t optionalHeader = header + 24;
    uint64_t optionalHeaderSize = numberAt(image, header + 20, 2);
    if (numberAt(image, optionalHeader, 2) != pe32PlusMagic)
        return false;
    // In a PE32+ optional header the directory count is at 108, and the directories start at 112,
    // 8 bytes each (address, then size). Only the address is kept, and counts above 16 are cut to
    // the array's size.
    uint64_t directoryCount = numberAt(image, optionalHeader + 108, 4);
    for (uint64_t i = 0; i < directoryCount && i < 16; ++i)
        image.directoryAddress[i] =
            static_cast<uint32_t>(numberAt(image, optionalHeader + 112 + 8 * i, 4));
    // The section table starts after the optional header's declared size, not at a fixed offset.
    // In each 40-byte entry the size is at 8, the virtual address at 12 and the file offset at 20.
    uint64_t table = optionalHeader + optionalHeaderSize;
    for (uint64_t i = 0; i < sectionCount; ++i) {
        uint64_t entry = table + 40 * i;
        Section section;
        section.size = static_cast<uint32_t>(numberAt(image, entry + 8, 4));
        section.address = static_cast<uint32_t>(numberAt(image, entry + 12, 4));
        section.fileOffset = static_cast<uint32_t>(numberAt(image, entry + 20, 4));
        image.sections.push_back(section);
    }
    // Any read past the end during the header walk makes the load fail.
    return image.intact;
}

// The cast to unsigned char keeps bytes above 0x7f from reaching tolower as negative values.
std::string lowerCase(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The names in one DLL's lookup table: 64-bit entries up to a zero one.
std::set<std::string> importedFunctions(PeImage &image, uint64_t lookupTable)
{
    std::set<std::string> functions;
    // The loop also ends at the first failed read, so a table with no zero entry stops at the end
    // of its section.
    for (uint64_t entry = lookupTable; image.intact; entry += 8) {
        uint64_t lookup = numberAtAddress(image, entry, 8);
        if (lookup == 0)
            break;
        // When the top bit is set, the function is imported by ordinal and kept as "#" plus the
        // low 16 bits, so 0x8000000000000005 gives "#5". Otherwise the low 31 bits are the address
        // of a hint/name entry.
        if ((lookup >> 63) != 0)
            functions.insert(std::string("#").append(std::to_string(lookup & 0xffff)));
        else
            functions.insert(textAtAddress(image, (lookup & 0x7fffffff) + 2)); // after the hint
    }
    return functions;
}

// The subdirectory or data entry of one id in a resource directory; 0 when it is not there.
uint32_t resourceEntry(PeImage &image, uint64_t directory, uint32_t id)
{
    // Named entries come first in the entry array, so numbered ones start at index `named`. Each
    // entry is 8 bytes, placed after the 16-byte directory header, with the id first and the
    // offset second.
    uint64_t named = numberAtAddress(image, directory + 12, 2);
    uint64_t numbered = numberAtAddress(image, directory + 14, 2);
    for (uint64_t i = named; i < named + numbered && image.intact; ++i) {
        uint64_t entry = directory + 16 + 8 * i;
        if (numberAtAddress(image, entry, 4) == id)
            return static_cast<uint32_t>(numberAtAddress(image, entry + 4, 4));
    }
    return 0;
}

// The first entry of a resource directory (the first language of a resource).
uint32_t firstResourceEntry(PeImage &image, uint64_t directory)
{
    uint64_t count =
        numberAtAddress(image, directory + 12, 2) + numberAtAddress(image, directory + 14, 2);
    // The first entry's offset lies at 16 + 4: the header, then that entry's id. An empty
    // directory gives 0, which readResource treats as no resource.
    return count == 0 ? 0 : static_cast<uint32_t>(numberAtAddress(image, directory + 20, 4));
}

} // namespace

// The map is cleared only after a successful load. A failure later on leaves the DLLs read so far
// in the map and returns false.
bool readImports(const fs::path &file, std::map<std::string, std::set<std::string>> &functionsByDll)
{
    PeImage image;
    if (!loadImage(file, image))
        return false;
    functionsByDll.clear();
    // Descriptors of 20 bytes, up to one that is all zero.
    for (uint64_t descriptor = image.directoryAddress[importDirectory];
         descriptor != 0 && image.intact; descriptor += 20) {
        // Descriptor fields: the lookup table is at 0, the name at 12 and the address table at 16.
        // A zero name ends the list, as it does in the all-zero closing descriptor.
        uint64_t lookupTable = numberAtAddress(image, descriptor, 4);
        uint64_t name = numberAtAddress(image, descriptor + 12, 4);
        if (name == 0)
            break;
        if (lookupTable == 0)
            lookupTable = numberAtAddress(image, descriptor + 16, 4);
        // A DLL named in two descriptors keeps only the functions of the last one, since the
        // assignment replaces the earlier set.
        functionsByDll[lowerCase(textAtAddress(image, name))] =
            importedFunctions(image, lookupTable);
    }
    return image.intact;
}

bool readResource(const fs::path &file, uint32_t type, uint32_t id, std::string &bytes)
{
    PeImage image;
    if (!loadImage(file, image) || image.directoryAddress[resourceDirectory] == 0)
        return false;
    // Three levels: type, id, language; offsets of the levels below count from the root.
    uint64_t root = image.directoryAddress[resourceDirectory];
    uint32_t ofType = resourceEntry(image, root, type);
    // The type entry must point to a subdirectory. A data entry, or 0 for no entry, means there is
    // no such resource.
    if ((ofType & highBit) == 0)
        return false;
    uint32_t ofId = resourceEntry(image, root + (ofType & ~highBit), id);
    if ((ofId & highBit) == 0)
        return false;
    uint32_t ofLanguage = firstResourceEntry(image, root + (ofId & ~highBit));
    // At the language level the entry must be a data entry: 0 means none, and a set high bit means
    // another directory.
    if (ofLanguage == 0 || (ofLanguage & highBit) != 0)
        return false;
    // The data entry holds a virtual address at 0 and a size at 4. Unlike the offsets inside the
    // tree, that address does not count from root.
    uint64_t dataAddress = numberAtAddress(image, root + ofLanguage, 4);
    uint64_t dataSize = numberAtAddress(image, root + ofLanguage + 4, 4);
    uint64_t offset = fileOffsetOf(image, dataAddress);
    // Checking against the file's end keeps substr from silently returning a short tail; a size of
    // 0 gives an empty string and true.
    if (!image.intact || offset + dataSize > image.bytes.size())
        return false;
    bytes = image.bytes.substr(offset, dataSize);
    return true;
}
