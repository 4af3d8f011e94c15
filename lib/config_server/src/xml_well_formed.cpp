#include "xml_well_formed.h"

#include "error_text.h"
#include "store_schema.h"
#include "utf8_text.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace config_server
{

struct WellFormedCheck::Reading {
    explicit Reading(LoadFailure &what) : failure(what) {}

    XML_Parser parser = nullptr;
    std::string_view bytes; // read so far
    LoadFailure &failure;
    std::size_t fed = 0; // bytes given to expat
    int depth = 0;
    std::uint64_t nodes = 0;
    std::uint64_t attributes = 0;
    bool inText = false; // a text node is counted once, however expat splits its characters
    bool rootSeen = false;
    bool refused = false; // by a rule of the store rather than by expat
    bool outOfMemory = false;
    bool ended = false;
    bool passed = false;
};

namespace
{

using Reading = WellFormedCheck::Reading;

Reading &readingOf(void *userData)
{
    return *static_cast<Reading *>(userData);
}

std::size_t currentOffset(const Reading &reading)
{
    XML_Index index = XML_GetCurrentByteIndex(reading.parser);
    return index < 0 ? 0 : std::min(static_cast<std::size_t>(index), reading.bytes.size());
}

// Stops the parse with the cause that makeCause builds. No exception may cross expat's C code:
// running out of memory here stops the parse too, and the check ends as out of memory.
template <typename MakeCause>
void refuseHere(Reading &reading, std::size_t offset, IviStatus status, MakeCause makeCause)
{
    try {
        reading.failure.what = makeCause();
        reading.failure.status = status;
        reading.failure.offset = offset;
        reading.refused = true;
    } catch (const std::bad_alloc &) {
        reading.outOfMemory = true;
    }
    XML_StopParser(reading.parser, XML_FALSE);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The bytes from offset up to the first of the stop characters (or a blank), at most 64.
std::string_view tokenAt(std::string_view bytes, std::size_t offset, const char *stops)
{
    std::size_t end = offset;
    while (end < bytes.size() && end - offset < 64 && !isSpace(bytes[end]) &&
           std::strchr(stops, bytes[end]) == nullptr)
        ++end;
    return bytes.substr(std::min(offset, bytes.size()), end - std::min(offset, bytes.size()));
}

// A reference such as "&foo;", with its semicolon.
std::string_view referenceAt(std::string_view bytes, std::size_t offset)
{
    std::size_t end = offset + 1 + tokenAt(bytes, offset + 1, ";<&\"'").size();
    if (end < bytes.size() && bytes[end] == ';')
        ++end;
    return bytes.substr(std::min(offset, bytes.size()), end - offset);
}

std::size_t skipSpace(std::string_view bytes, std::size_t offset)
{
    while (offset < bytes.size() && isSpace(bytes[offset]))
        ++offset;
    return offset;
}

void XMLCALL onStartElement(void *userData, const XML_Char *name, const XML_Char **attributes)
{
    Reading &reading = readingOf(userData);
    reading.rootSeen = true;
    ++reading.nodes;
    reading.inText = false;
    for (const XML_Char **attribute = attributes; *attribute != nullptr; attribute += 2)
        ++reading.attributes;
    // A file of another kind stops here, not once a tree of all of it has been built.
    if (reading.depth == 0 && std::strcmp(name, schema::storeElement) != 0)
        refuseHere(reading, currentOffset(reading) + 1, IVICONFIG_ERROR_INVALID_STORE, [name] {
            return "the root element is " + quoteShortened(name) + ", not " +
                   quoteShortened(schema::storeElement);
        });
    else if (++reading.depth > maxElementDepth)
        refuseHere(reading, currentOffset(reading) + 1, IVICONFIG_ERROR_TOO_DEEP, [] {
            return "elements nest deeper than " + std::to_string(maxElementDepth) +
                   " levels (data components nest at most " +
                   std::to_string(schema::maxComponentLevel) + " levels deep)";
        });
}

void XMLCALL onEndElement(void *userData, const XML_Char *)
{
    Reading &reading = readingOf(userData);
    --reading.depth;
    reading.inText = false;
}

// pugixml keeps no text of blanks alone between elements: a text node is counted at the first
// characters that are not all blanks.
void XMLCALL onCharacters(void *userData, const XML_Char *characters, int length)
{
    Reading &reading = readingOf(userData);
    if (reading.inText || std::all_of(characters, characters + length, isSpace))
        return;
    ++reading.nodes;
    reading.inText = true;
}

// A comment, a processing instruction or a CDATA section: a node of its own.
void countNode(Reading &reading)
{
    ++reading.nodes;
    reading.inText = false;
}

void XMLCALL onComment(void *userData, const XML_Char *)
{
    countNode(readingOf(userData));
}

void XMLCALL onProcessingInstruction(void *userData, const XML_Char *, const XML_Char *)
{
    countNode(readingOf(userData));
}

void XMLCALL onCdataStart(void *userData)
{
    Reading &reading = readingOf(userData);
    countNode(reading);
    reading.inText = true; // its characters are its own
}

void XMLCALL onCdataEnd(void *userData)
{
    readingOf(userData).inText = false;
}

void XMLCALL onDoctype(void *userData, const XML_Char *, const XML_Char *, const XML_Char *, int)
{
    Reading &reading = readingOf(userData);
    // expat reports the declaration once it has read its name and ids, not at its start.
    std::size_t start = reading.bytes.rfind("<!DOCTYPE", currentOffset(reading));
    std::size_t name = start == std::string_view::npos
                           ? currentOffset(reading)
                           : skipSpace(reading.bytes, start + std::strlen("<!DOCTYPE"));
    refuseHere(reading, name, IVICONFIG_ERROR_INVALID_STORE,
               [] { return std::string("document type declarations are not allowed"); });
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Encoding names are compared without regard to case: "UTF-8" and "utf-8" are the same.
bool isUtf8Name(std::string_view encoding)
{
    constexpr std::string_view utf8 = "utf-8";
    return encoding.size() == utf8.size() &&
           std::equal(encoding.begin(), encoding.end(), utf8.begin(),
                      [](char a, char b) { return asciiLower(a) == b; });
}

void XMLCALL onDeclaration(void *userData, const XML_Char *, const XML_Char *encoding, int)
{
    Reading &reading = readingOf(userData);
    if (encoding == nullptr || isUtf8Name(encoding))
        return;
    std::size_t start = currentOffset(reading);
    std::size_t at = reading.bytes.find("encoding", start);
    refuseHere(reading, at == std::string_view::npos ? start : at, IVICONFIG_ERROR_INVALID_STORE,
               [encoding] {
                   return "the file declares the encoding " + quoteShortened(encoding) +
                          "; a store file is UTF-8, and is read and saved as such";
               });
}

bool startsName(std::string_view bytes, std::size_t offset)
{
    if (offset >= bytes.size())
        return false;
    auto c = static_cast<unsigned char>(bytes[offset]);
    return c >= 0x80 || c == '_' || c == ':' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Where and why expat stopped, in the words of the library's other load errors.
void describeExpatError(Reading &reading)
{
    std::string_view bytes = reading.bytes;
    LoadFailure &failure = reading.failure;
    XML_Error code = XML_GetErrorCode(reading.parser);
    std::size_t at = currentOffset(reading);
    failure.status = IVICONFIG_ERROR_MALFORMED_XML;
    failure.offset = at;
    switch (code) {
    case XML_ERROR_NO_ELEMENTS:
        if (!reading.rootSeen) {
            failure.offset = 0;
            failure.what = "no root element";
        } else {
            failure.offset = bytes.empty() ? 0 : bytes.size() - 1;
            failure.what = "the file ends before every element is closed";
        }
        return;
    case XML_ERROR_TAG_MISMATCH:
        failure.what = "end tag " + quoteShortened(tokenAt(bytes, at, ">")) +
                       " does not match the open start tag";
        return;
    case XML_ERROR_DUPLICATE_ATTRIBUTE:
        failure.what =
            "the attribute " + quoteShortened(tokenAt(bytes, at, "=")) + " appears twice";
        return;
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
        if (bytes.substr(at, 1) == "<" && startsName(bytes, at + 1)) {
            failure.status = IVICONFIG_ERROR_INVALID_STORE;
            failure.offset = at + 1;
            failure.what = "a second root element";
        } else {
            failure.what = "text or markup after the root element";
        }
        return;
    case XML_ERROR_UNDEFINED_ENTITY:
        failure.what = "the reference " + quoteShortened(referenceAt(bytes, at)) +
                       " names no entity (a store declares none; XML has &lt; &gt; &amp; "
                       "&apos; &quot;)";
        return;
    case XML_ERROR_BAD_CHAR_REF:
        failure.what = "the reference " + quoteShortened(referenceAt(bytes, at)) +
                       " names a character that XML cannot carry";
        return;
    default:
        failure.what = XML_ErrorString(code);
        return;
    }
}

// Bytes that expat refuses because they are not UTF-8 that XML can carry are named as such, at
// the first of them: expat stops at that very byte.
void nameTextProblem(Reading &reading)
{
    LoadFailure &failure = reading.failure;
    if (failure.status != IVICONFIG_ERROR_MALFORMED_XML)
        return;
    std::size_t end = std::min(reading.bytes.size(), failure.offset + 4);
    TextCheck text = checkXmlText(reading.bytes.substr(0, end));
    if (text.problem == TextProblem::none || text.offset > failure.offset)
        return;
    failure.status = IVICONFIG_ERROR_INVALID_STORE;
    failure.what = "the file " + describeTextProblem(text);
    failure.offset = text.offset;
}

// Never throws: it runs while the file is being read.
void endReading(Reading &reading, bool passed) noexcept
{
    reading.ended = true;
    reading.passed = passed;
    if (passed)
        return;
    bool outOfMemory =
        reading.outOfMemory || XML_GetErrorCode(reading.parser) == XML_ERROR_NO_MEMORY;
    try {
        if (!outOfMemory && !reading.refused) {
            describeExpatError(reading);
            nameTextProblem(reading);
        }
    } catch (const std::bad_alloc &) {
        outOfMemory = true;
    }
    if (outOfMemory) {
        reading.failure.status = IVICONFIG_ERROR_OUT_OF_MEMORY;
        reading.failure.offset = std::string::npos;
        return;
    }
    if (reading.failure.offset != std::string::npos)
        reading.failure.position = lineColumnAt(reading.bytes, reading.failure.offset);
}

// Refuses, before any tree is built, a file whose tree would take more than its budget.
bool withinTreeMemoryBudget(Reading &reading, std::uint64_t treeBytes) noexcept
{
    std::uint64_t budget = treeMemoryBudget(reading.bytes.size());
    if (treeBytes <= budget)
        return true;
    try {
        reading.failure.what = "its tree would take about " + std::to_string(treeBytes) +
                               " bytes of memory, more than the " + std::to_string(budget) +
                               " that a load of a store of its size may take (" +
                               treeMemoryBudgetText + ")";
        reading.failure.status = IVICONFIG_ERROR_FILE_READ;
        reading.failure.offset = std::string::npos;
        reading.refused = true;
    } catch (const std::bad_alloc &) {
        reading.outOfMemory = true;
    }
    return false;
}

} // namespace

WellFormedCheck::WellFormedCheck(LoadFailure &failure) : reading(std::make_unique<Reading>(failure))
{
    // The encoding given here overrides any declaration: the bytes are read as UTF-8.
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr)
        throw std::bad_alloc();
    reading->parser = parser;
    XML_SetUserData(parser, reading.get());
    XML_SetElementHandler(parser, onStartElement, onEndElement);
    XML_SetStartDoctypeDeclHandler(parser, onDoctype);
    XML_SetXmlDeclHandler(parser, onDeclaration);
    XML_SetCharacterDataHandler(parser, onCharacters);
    XML_SetCommentHandler(parser, onComment);
    XML_SetProcessingInstructionHandler(parser, onProcessingInstruction);
    XML_SetCdataSectionHandler(parser, onCdataStart, onCdataEnd);
}

WellFormedCheck::~WellFormedCheck()
{
    XML_ParserFree(reading->parser);
}

// expat is fed pieces of at least 1 MiB, so that its copy of them stays small. A token that runs
// past a piece is read again from its start with the next one; each piece is at least as long as
// that unfinished token, so a huge token costs its length about twice, never its square.
bool WellFormedCheck::feed(std::string_view readSoFar, bool atEnd) noexcept
{
    constexpr std::size_t shortestPiece = std::size_t{1} << 20;
    constexpr std::size_t longestPiece = INT_MAX / 2;
    Reading &r = *reading;
    if (r.ended)
        return r.passed;
    r.bytes = readSoFar;
    for (;;) {
        std::size_t available = readSoFar.size() - r.fed;
        std::size_t unfinished = r.fed - std::min(r.fed, currentOffset(r));
        std::size_t wanted = std::max(shortestPiece, unfinished);
        if (!atEnd && available < wanted)
            return true;
        std::size_t length = std::min({available, wanted, longestPiece});
        bool last = atEnd && length == available;
        if (XML_Parse(r.parser, readSoFar.data() + r.fed, static_cast<int>(length), last) !=
            XML_STATUS_OK) {
            endReading(r, false);
            return false;
        }
        r.fed += length;
        if (last) {
            bool withinBudget = withinTreeMemoryBudget(r, treeBytes());
            endReading(r, withinBudget);
            return withinBudget;
        }
    }
}

bool WellFormedCheck::passed() const
{
    return reading->passed;
}

std::uint64_t WellFormedCheck::treeBytes() const
{
    const Reading &r = *reading;
    return r.bytes.size() + r.nodes * treeBytesPerNode + r.attributes * treeBytesPerAttribute;
}

std::uint64_t treeMemoryBudget(std::uint64_t fileBytes)
{
    return std::max(treeMemoryFloor, fileBytes * treeMemoryPerFileByte);
}

} // namespace config_server
