#pragma once
// The one case-blind comparison of names: only the 26 ASCII letters fold, so "QV.EXE" finds
// qv.exe but "É" never finds "é", alike on every system and locale.

#include <string_view>

namespace qv::ascii {

/// `c` with a-z raised to A-Z; every other character as it is.
template <typename Char>
constexpr Char Upper(Char c) {
    return (c >= Char('a') && c <= Char('z')) ? Char(c - (Char('a') - Char('A'))) : c;
}

/// `c` with A-Z lowered to a-z; every other character as it is.
template <typename Char>
constexpr Char Lower(Char c) {
    return (c >= Char('A') && c <= Char('Z')) ? Char(c + (Char('a') - Char('A'))) : c;
}

/// True when `a` and `b` are equal once the ASCII letters of both are upper-cased.
template <typename Char>
constexpr bool EqualIgnoringCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) return false;
    }
    return true;
}

/// True when `text` begins with `word`, ASCII case aside.
template <typename Char>
constexpr bool StartsWithIgnoringCase(std::basic_string_view<Char> text,
                                      std::basic_string_view<Char> word) {
    return text.size() >= word.size() && EqualIgnoringCase(text.substr(0, word.size()), word);
}

/// True when `text` ends with `word`, ASCII case aside.
template <typename Char>
constexpr bool EndsWithIgnoringCase(std::basic_string_view<Char> text,
                                    std::basic_string_view<Char> word) {
    return text.size() >= word.size() &&
           EqualIgnoringCase(text.substr(text.size() - word.size()), word);
}

}  // namespace qv::ascii
