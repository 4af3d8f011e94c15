/*
 * Builds and recognizes the names of side files kept next to a target: ".", the target's name,
 * ".", a process id, ".", a count and a suffix. A name too long for the limit is shortened to its
 * leading ASCII bytes, "~" and a 16-digit hash of the whole name, so every process derives the
 * same prefix. isSideFileOf rebuilds the target's prefixes and checks a name against them.
 */
#include "host/side_file_name.h"

#include <cstdint>

namespace
{

constexpr std::size_t hashDigits = 16;

// FNV-1a: the same 64 bits for the same name in every process, on every host.
std::uint64_t nameHash(const std::string &name)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string hexDigits(std::uint64_t value)
{
    std::string digits(hashDigits, '0');
    for (std::size_t i = hashDigits; i-- > 0; value >>= 4)
        digits[i] = "0123456789abcdef"[value & 0xf];
    return digits;
}

// The leading ASCII characters of the name, at most `most` of them.
std::string asciiLead(const std::string &name, std::size_t most)
{
    std::size_t length = 0;
    // Stops at the first non-ASCII byte, so a shortened name never splits a multibyte character.
    while (length < name.size() && length < most && static_cast<unsigned char>(name[length]) < 0x80)
        ++length;
    return name.substr(0, length);
}

bool isDecimalNumber(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool isHexDigits(std::string_view text)
{
    return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// `name` without its last ".<digits>.<digits><suffix>"; empty when it has none.
std::string_view beforeNumbers(std::string_view name, std::string_view suffix)
{
    if (!name.ends_with(suffix))
        return {};
    name.remove_suffix(suffix.size());
    std::size_t countDot = name.rfind('.');
    // countDot 0 is rejected before countDot - 1 is taken, which would wrap. For example,
    // "x.12.3S" with suffix "S" gives "x"; an empty result also stands for a name with nothing
    // before its numbers.
    if (countDot == std::string_view::npos || countDot == 0 ||
        !isDecimalNumber(name.substr(countDot + 1)))
        return {};
    std::size_t idDot = name.rfind('.', countDot - 1);
    if (idDot == std::string_view::npos ||
        !isDecimalNumber(name.substr(idDot + 1, countDot - idDot - 1)))
        return {};
    return name.substr(0, idDot);
}

// The temporary file of a save to a restore's side file: "." + the side file's name (or, where
// that would be too long, its leading characters, "~" and a hash) + "." + numbers + ".tmp".
bool isTempOfRestoreSideFile(std::string_view name, const std::string &restorePrefix)
{
    std::string_view body = beforeNumbers(name, saveTempSuffix);
    if (!body.starts_with('.'))
        return false;
    body.remove_prefix(1);
    if (isNumberedSideFile(body, restorePrefix, restoreSideFileSuffix))
        return true;
    // Otherwise the temporary's own name was shortened to the lead, "~" and a hash. The hash can
    // only be checked for its form, since the side file's numbers it covers are not known here.
    if (body.size() <= 1 + hashDigits || body[body.size() - hashDigits - 1] != '~' ||
        !isHexDigits(body.substr(body.size() - hashDigits)))
        return false;
    std::string_view lead = body.substr(0, body.size() - hashDigits - 1);
    // The lead is the start of the side file's name, which begins with the restore prefix, so it
    // either stops inside that prefix or runs past it.
    return lead.size() > 1 &&
           (std::string_view(restorePrefix).starts_with(lead) || lead.starts_with(restorePrefix));
}

} // namespace

std::string sideFilePrefix(const std::string &name, std::size_t room, std::size_t limit)
{
    // For example, "data" with room 20 and limit 255 needs 26 bytes and gets ".data.". A 300-byte
    // name gets fixed = 39 and a lead of at most 216 bytes, so the prefix and the room together
    // take at most 255.
    if (1 + name.size() + 1 + room <= limit)
        return "." + name + ".";
    // ".", the lead, "~", the hash, ".", then the room.
    std::size_t fixed = 1 + 1 + hashDigits + 1 + room;
    std::size_t leadBytes = limit > fixed ? limit - fixed : 0;
    std::string prefix = ".";
    prefix.append(asciiLead(name, leadBytes)).append("~").append(hexDigits(nameHash(name)));
    prefix.append(".");
    return prefix;
}

std::string numberedSideFile(const std::string &prefix, std::uint64_t processId,
                             std::uint64_t count, std::string_view suffix)
{
    std::string name = prefix;
    name.append(std::to_string(processId)).append(".").append(std::to_string(count));
    name.append(suffix);
    return name;
}

bool isNumberedSideFile(std::string_view name, std::string_view prefix, std::string_view suffix)
{
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
        return false;
    std::string_view numbers =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    std::size_t dot = numbers.find('.');
    // Both numbers must be decimal. With prefix ".a." and suffix ".tmp", ".a.12.3.tmp" matches,
    // but ".a.12.tmp" does not.
    return dot != std::string_view::npos && isDecimalNumber(numbers.substr(0, dot)) &&
           isDecimalNumber(numbers.substr(dot + 1));
}

std::string restoreSideFilePrefix(const std::string &name)
{
    // Always built at the usual limit, so the restore prefix is the same whatever folder holds the
    // file.
    return sideFilePrefix(name, sideFileNumbersRoom + restoreSideFileSuffix.size(),
                          usualNameLengthLimit);
}

bool isSideFileOf(std::string_view name, const std::string &target, std::size_t limit)
{
    std::string tempPrefix =
        sideFilePrefix(target, sideFileNumbersRoom + saveTempSuffix.size(), limit);
    std::string restorePrefix = restoreSideFilePrefix(target);
    return isNumberedSideFile(name, tempPrefix, saveTempSuffix) ||
           isNumberedSideFile(name, restorePrefix, restoreSideFileSuffix) ||
           isTempOfRestoreSideFile(name, restorePrefix);
}

bool processIdOfSideFile(std::string_view name, std::uint64_t &processId)
{
    std::size_t suffixDot = name.rfind('.');
    if (suffixDot == std::string_view::npos)
        return false;
    std::string_view before = beforeNumbers(name, name.substr(suffixDot));
    if (before.empty())
        return false;
    std::string_view numbers = name.substr(before.size() + 1);
    processId = 0;
    // The suffix is taken from the last dot: ".data.4021.7.tmp" gives ".data" before the numbers
    // and process id 4021.
    for (char c : numbers.substr(0, numbers.find('.'))) {
        if (c < '0' || c > '9')
            return false;
        processId = processId * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}
