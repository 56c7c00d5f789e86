#pragma once
// Measures and repairs of UTF-8 text where a message must come out as it did when the text was
// held as UTF-16.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv::utf8 {

/// What the bytes at `at` (within `text`) begin: a well-formed character and its size, bytes
/// that are not one (Bad, size 1), or the good start of one that the end of `text` cuts short
/// (CutShort, size 0).
struct Sequence {
    enum class Kind { Character, Bad, CutShort } kind = Kind::Bad;
    char32_t point = 0;
    std::size_t size = 0;
};
Sequence SequenceAt(std::string_view text, std::size_t at);

/// The character whose well-formed UTF-8 starts at `at`, moving `at` past it; nullopt (and
/// `at` unmoved) for bytes that are not well-formed.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& at);

/// Appends `point` (a Unicode scalar value) to `text` as UTF-8.
void AppendCodePoint(std::string& text, char32_t point);

/// The number of UTF-16 code units `text` takes (a character beyond U+FFFF counts two).
std::size_t Utf16Length(std::string_view text);

/// The first `units` UTF-16 code units of `text`, one fewer when the last would be half of a
/// character.
std::string Utf16Prefix(std::string_view text, std::size_t units);

/// `text` with every byte that is not part of a well-formed character replaced by U+FFFD.
std::string Repaired(std::string_view text);

/// `text` without the Unicode white space at its ends (tab to carriage return, space, U+0085,
/// U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000). `text` must be
/// well-formed UTF-8.
std::string TrimmedOfSpace(std::string_view text);

}  // namespace qv::utf8
