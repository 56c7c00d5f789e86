/*
 * Splitting yields views into the caller's text, which must outlive them; joining copies such
 * views into one new string.
 */
#include "update/text_lines.h"

namespace qv {

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        // CR LF counts as one break: in "a\r\nb" the CR ends "a" and the LF is skipped here, or it
        // would add an empty line.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

std::string JoinLinesCrLf(const std::vector<std::string_view>& lines) {
    std::size_t size = 0;
    for (const std::string_view line : lines) size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace qv
