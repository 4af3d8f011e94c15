/*
 * Breaks text into lines no wider than a given number of bytes. wrappedText splits the text at
 * each "\n", passes each line to appendWrappedLine, and puts back each "\n" it found, so a text
 * without a final line end gets none added.
 */
#include "text_wrap.h"

namespace
{

void appendWrappedLine(std::string &out, const std::string &line, std::size_t columns)
{
    std::size_t indent = line.find_first_not_of(' ');
    // A line of blanks only, or one that already fits, is written unchanged.
    if (indent == std::string::npos || line.size() <= columns) {
        out.append(line);
        return;
    }
    // With 80 columns, a line indented 4 continues at 6. A line indented 40 continues at 2,
    // because 42 is not below half the width.
    std::string continuation(indent + 2 < columns / 2 ? indent + 2 : 2, ' ');
    std::string rest = line;
    bool first = true;
    while (true) {
        std::string prefix = first ? "" : continuation;
        if (prefix.size() + rest.size() <= columns) {
            out.append(prefix).append(rest);
            return;
        }
        std::size_t room = columns - prefix.size();
        std::size_t start = first ? indent : 0;
        std::size_t cut = rest.rfind(' ', room);
        // A cut at or before the indent would leave an empty first piece, so the search goes
        // forward instead.
        if (cut == std::string::npos || cut <= start)
            cut = rest.find(' ', room); // a word longer than the room stays whole
        if (cut == std::string::npos) {
            out.append(prefix).append(rest);
            return;
        }
        out.append(prefix).append(rest, 0, cut).append("\n");
        // Drops the space at the cut and any spaces after it, so the next piece starts at a word.
        rest.erase(0, rest.find_first_not_of(' ', cut));
        first = false;
    }
}

} // namespace

std::string wrappedText(const std::string &text, std::size_t columns)
{
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        bool lineEnds = end != std::string::npos;
        appendWrappedLine(out, text.substr(start, (lineEnds ? end : text.size()) - start), columns);
        if (lineEnds)
            out += '\n';
        start = lineEnds ? end + 1 : text.size();
    }
    return out;
}
