// UTF-8 as the programs and the library read it: one decoder for every place that asks what
// character a text holds.
#ifndef KESTRUM_UTF8_TEXT_H
#define KESTRUM_UTF8_TEXT_H

#include <cstddef>
#include <cstdint>

// The number of bytes of the UTF-8 character that starts the `left` bytes at `bytes` (at least
// one), with its code point; 0 when they do not start one. Overlong forms, surrogates and code
// points past U+10FFFF are no characters.
std::size_t decodeUtf8Character(const char *bytes, std::size_t left, std::uint32_t &codePoint);

// Whether the bytes are UTF-8 characters, each of them.
bool isUtf8Text(const char *data, std::size_t length);

#endif
