#pragma once
// Whole numbers read from listing texts: an optional sign and decimal digits, nothing else.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

/// The signed whole number that `text` spells, when it fits 64 bits; nullopt for any other text
/// (white space, a fraction, an exponent, hexadecimal, out of range, empty).
std::optional<std::int64_t> ReadWholeNumber64(std::string_view text);

/// The signed whole number that `text` spells when it fits 32 bits; `fallback` for any other text.
std::int32_t ReadWholeNumber32Or(std::string_view text, std::int32_t fallback = 100);

}  // namespace qv
