// Text output that fits a terminal of 80 columns.
#ifndef KESTRUM_STORE_TEXT_WRAP_H
#define KESTRUM_STORE_TEXT_WRAP_H

#include <cstddef>
#include <string>

inline constexpr std::size_t terminalColumns = 80;

// The text with each line longer than `columns` broken at spaces, its continuation lines indented
// two more than the line's own indent. A word longer than the room (a long path) stays whole on
// a line of its own, so that it can be copied. Columns are counted in bytes, so a line with other
// than ASCII characters breaks early rather than late.
std::string wrappedText(const std::string &text, std::size_t columns = terminalColumns);

#endif
