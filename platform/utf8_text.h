#pragma once
// Measures and repairs of UTF-8 text where a message must come out as it did when the text was
// held as UTF-16.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv::utf8 {

/// The character whose well-formed UTF-8 starts at `at`, moving `at` past it; nullopt (and
/// `at` unmoved) for bytes that are not well-formed.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& at);

/// True when every byte of `text` is part of a well-formed character: no overlong forms, no
/// surrogates, nothing above U+10FFFF, nothing cut short.
bool IsWellFormed(std::string_view text);

/// `text` without a last character that its end cuts short, so that a text cut off inside a
/// character reads as though that character were not there.
std::string_view WithoutCutLastCharacter(std::string_view text);

/// Appends `point` (a Unicode scalar value) to `text` as UTF-8.
void AppendCodePoint(std::string& text, char32_t point);

/// The number of UTF-16 code units `text` takes (a character beyond U+FFFF counts two).
std::size_t Utf16Length(std::string_view text);

/// The first `units` UTF-16 code units of `text`, one fewer when the last would be half of a
/// character.
std::string Utf16Prefix(std::string_view text, std::size_t units);

/// `text` with every byte that is not part of a well-formed character replaced by U+FFFD.
std::string Repaired(std::string_view text);

/// True for the Unicode white space: tab to carriage return, space, U+0085, U+00A0, U+1680,
/// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool IsSpace(char32_t point);

/// `text` without the Unicode white space at its ends; a view, since a large hive trims many
/// lines. Trimming stops at the first byte that is not part of a well-formed character.
std::string_view TrimmedOfSpace(std::string_view text);

}  // namespace qv::utf8
