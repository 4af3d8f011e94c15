// The names of the files kept beside another: within the file system's limit however long the
// other's name, found again by every process, and never taken for those of another file.
#include "host/side_file_name.h"
#include "host/utf8_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{

const std::string suffix = ".tmp";
// Passed to sideFilePrefix as the bytes a prefix must leave free: the numbers' room plus the four
// bytes of the suffix.
const std::size_t room = sideFileNumbersRoom + suffix.size();
// The largest 32-bit value, ten digits; together with UINT64_MAX, twenty digits, numberedSideFile
// gives the longest name a prefix can carry.
const std::uint64_t longestProcessId = 4294967295u;

std::string longestSideFile(const std::string &prefix)
{
    return numberedSideFile(prefix, longestProcessId, UINT64_MAX, suffix);
}

// Only whole pieces are added, so a multi-byte piece is never split: a two-byte piece in 255 bytes
// gives 127 copies, 254 bytes, and in 1 byte gives the empty string.
std::string repeated(const std::string &piece, std::size_t bytes)
{
    std::string text;
    while (text.size() + piece.size() <= bytes)
        text += piece;
    return text;
}

TEST(SideFileName, ANameThatFitsIsKeptWhole)
{
    // 255 less the two dots and room: the longest name expected back unchanged between a leading
    // and a trailing dot.
    const std::string longestKept(255 - 2 - room, 'a');
    const struct {
        std::string name;
        std::size_t limit;
        std::string prefix;
    } cases[] = {
        {"IviConfigurationStore.xml", 255, ".IviConfigurationStore.xml."},
        {"caf\xc3\xa9.xml", 255, ".caf\xc3\xa9.xml."},
        {longestKept, 255, "." + longestKept + "."},
        // Every process on every host cuts a long name the same way, in every version, so that
        // a save finds what an ended save of the same file left.
        {"IviConfigurationStore-" + std::string(233, 'x'), 255,
         ".IviConfigurationStore-" + std::string(179, 'x') + "~9fe2c635231803c7."},
    };
    // In the cut case the 255-byte name gives a 220-byte prefix: a dot, the name's first 201
    // bytes, a tilde, 16 hexadecimal digits and a dot. The longest numbers, their dot and ".tmp"
    // add 35 more bytes, 255 in all.
    for (const auto &test : cases) {
        EXPECT_EQ(sideFilePrefix(test.name, room, test.limit), test.prefix) << test.name;
    }
}

TEST(SideFileName, EveryNameFitsTheLimitWithTheLongestNumbers)
{
    // The lengths sit on either side of both limits, up to a name that alone fills 255 bytes.
    for (std::size_t limit : {std::size_t{255}, std::size_t{143}}) {
        for (std::size_t bytes : {1, 100, 142, 143, 218, 219, 220, 254, 255}) {
            // ASCII, pieces of two and three bytes, a half-and-half mix and a four-byte piece
            // mixing both, so cuts fall at different offsets within multi-byte sequences and
            // isUtf8Text checks that none is split.
            const std::string names[] = {
                std::string(bytes, 'n'),
                repeated("\xc3\xa9", bytes),
                repeated("\xe2\x82\xac", bytes),
                std::string(bytes / 2, 'n') + repeated("\xc3\xa9", bytes - bytes / 2),
                repeated("ab\xc3\xa9", bytes),
            };
            for (const std::string &name : names) {
                SCOPED_TRACE(std::to_string(name.size()) + " bytes within " +
                             std::to_string(limit) + ": " + name);
                std::string prefix = sideFilePrefix(name, room, limit);
                std::string file = longestSideFile(prefix);
                EXPECT_LE(file.size(), limit);
                EXPECT_TRUE(isUtf8Text(file.data(), file.size()));
                // The cut prefix must still recognize its own longest side file.
                EXPECT_TRUE(isNumberedSideFile(file, prefix, suffix));
                EXPECT_EQ(prefix.front(), '.');
                EXPECT_EQ(prefix.back(), '.');
            }
        }
    }
}

TEST(SideFileName, TheSideFilesOfOneNameAreNeverTakenForThoseOfAnother)
{
    // Pairs whose side files could be confused: a name that is the head of the other, names shaped
    // like numbered side files, long names alike in the bytes a cut keeps, and names that differ
    // only in their last byte or multi-byte sequence.
    const std::string longName(240, 'a');
    const std::string accented = repeated("\xc3\xa9", 250);
    const struct {
        std::string one;
        std::string other;
    } pairs[] = {
        {"store.xml", "store"},
        {"store.xml", "store.xml.1"},
        {"store.xml", "store.xml.1.2"},
        {"a", "a.1.2.tmp"},
        {longName, longName + "b"},
        {longName + "b", longName + "c"},
        {longName + "b", longName + "bb"},
        {std::string(255, 'a'), std::string(254, 'a')},
        {longName + "\xc3\xa9", longName + "\xc3\xa8"},
        {accented, accented.substr(2)},
        {"x" + accented, "y" + accented},
    };
    for (const auto &pair : pairs) {
        for (const auto &[mine, theirs] :
             {std::pair(pair.one, pair.other), std::pair(pair.other, pair.one)}) {
            SCOPED_TRACE(mine + " and " + theirs);
            std::string myPrefix = sideFilePrefix(mine, room, usualNameLengthLimit);
            std::string theirPrefix = sideFilePrefix(theirs, room, usualNameLengthLimit);
            // The smallest and the largest process number, with the same counter, so only the
            // prefix tells the files apart.
            for (std::uint64_t processId : {std::uint64_t{1}, longestProcessId}) {
                std::string theirFile = numberedSideFile(theirPrefix, processId, 7, suffix);
                EXPECT_FALSE(isNumberedSideFile(theirFile, myPrefix, suffix)) << theirFile;
                std::string myFile = numberedSideFile(myPrefix, processId, 7, suffix);
                EXPECT_TRUE(isNumberedSideFile(myFile, myPrefix, suffix)) << myFile;
            }
        }
    }
}

TEST(SideFileName, ANumberedNameIsThePrefixTwoNumbersAndTheSuffix)
{
    // Prefix, process number, a dot, counter, then the suffix, which brings its own dot.
    const std::string prefix = ".store.xml.";
    EXPECT_EQ(numberedSideFile(prefix, 4242, 3, suffix), ".store.xml.4242.3.tmp");
    // Only an exact, case-sensitive prefix and suffix around two non-empty runs of decimal digits
    // joined by one dot count; one number or three, a sign, a space, a letter, or a doubled,
    // changed or missing suffix do not.
    const struct {
        std::string name;
        bool numbered;
    } cases[] = {
        {".store.xml.4242.3.tmp", true},
        {".store.xml.0.0.tmp", true},
        {".store.xml.4294967295.18446744073709551615.tmp", true},
        {".store.xml.4242.tmp", false},
        {".store.xml..3.tmp", false},
        {".store.xml.4242..tmp", false},
        {".store.xml.1.2.3.tmp", false},
        {".store.xml.42a.3.tmp", false},
        {".store.xml.-1.3.tmp", false},
        {".store.xml.+1.3.tmp", false},
        {".store.xml. 1.3.tmp", false},
        {".store.xml.1.3.tmp.tmp", false},
        {".store.xml.1.3", false},
        {".store.xml.1.3.TMP", false},
        {".store.xml.1.3.tmp~", false},
        {"store.xml.1.3.tmp", false},
        {".Store.xml.1.3.tmp", false},
        {".store.xml.tmp", false},
        {".store.xml..tmp", false},
        {"", false},
    };
    for (const auto &test : cases) {
        EXPECT_EQ(isNumberedSideFile(test.name, prefix, suffix), test.numbered) << test.name;
    }
}

} // namespace
