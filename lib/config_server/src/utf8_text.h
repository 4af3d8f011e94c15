// UTF-8 rules for the texts a store can carry, and positions inside a file for error texts.
#ifndef KESTRUM_CONFIG_SERVER_UTF8_TEXT_H
#define KESTRUM_CONFIG_SERVER_UTF8_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace config_server
{

enum class TextProblem { none, invalidUtf8, forbiddenCharacter };

struct TextCheck {
    TextProblem problem = TextProblem::none;
    std::size_t offset = 0;      // of the first offending byte
    std::uint32_t codePoint = 0; // the forbidden character
};

// Finds the first place an XML document cannot carry: bytes that are not UTF-8, a control
// character other than tab, line feed and carriage return, or U+FFFE / U+FFFF.
TextCheck checkXmlText(std::string_view text);

// "is not valid UTF-8" or "holds the character U+0001, which XML cannot carry".
std::string describeTextProblem(const TextCheck &check);

// The longest prefix of at most maxBytes bytes that does not split a UTF-8 character.
std::size_t prefixAtCharacterBoundary(std::string_view text, std::size_t maxBytes);

struct LineColumn {
    std::size_t line = 1;
    std::size_t column = 1; // in characters
};

LineColumn lineColumnAt(std::string_view bytes, std::size_t offset);

} // namespace config_server

#endif
