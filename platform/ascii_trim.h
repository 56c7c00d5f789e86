#pragma once
// The one trim of ASCII blanks, for header lines, settings and trace switches alike.

#include <string_view>

namespace qv::ascii {

/// Space, tab and the line and page breaks.
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

/// `text` without the characters of `blanks` at either end; an all-blank text gives an empty
/// view at its end.
constexpr std::string_view Trimmed(std::string_view text,
                                   std::string_view blanks = kWhiteSpace) noexcept {
    const std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string_view::npos) return text.substr(text.size());
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

}  // namespace qv::ascii
