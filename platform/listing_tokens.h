#pragma once
// The listing's token pass: checks that a text is one JSON value and, for an array, finds where
// each of its tokens starts, so that the listing reader can walk the text without checking its
// form again. Every pass keeps the same rules, so that a text reads alike on every platform:
// - one JSON value with white space (space, tab, line feed, carriage return) around it;
// - no byte-order mark and no NUL byte anywhere;
// - an integer (a number without a fraction or an exponent) fits 64 bits, signed or unsigned;
//   any other number is finite;
// - no container holding a value lies more than kListingDepthLimit - 1 containers deep.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::listing {

/// Bytes past a text's end that a pass and the reader may read; they must be readable and zero.
inline constexpr std::size_t kListingTextPadding = 64;

/// Containers nested this deep, counted from 1 at the outermost, may not hold a value.
inline constexpr std::size_t kListingDepthLimit = 1024;

enum class TokenError {
    None,
    InvalidJson,  ///< not one well-formed JSON value within the rules
    NotAnArray,   ///< well-formed, but not an array
};

/// What a pass found. For an array the positions run in text order: every `{`, `}`, `[`, `]`,
/// `,` and `:` outside strings and the first byte of every string (its opening quote), number
/// and literal; nothing else.
struct ListingTokens {
    TokenError error = TokenError::None;
    std::string detail;  ///< what was found wrong, for InvalidJson
    /// Valid until the same pass runs again on the same thread; empty unless error is None.
    std::span<const std::uint32_t> positions;
    std::size_t elements = 0;  ///< the array's element count (a hint: it may fall short)
};

/// A token pass over `text`, which has kListingTextPadding zero bytes readable past its end.
using ListingTokenPass = ListingTokens (*)(std::string_view text);

/// This platform's pass; which one it is, is chosen by the file linked.
ListingTokens FindListingTokens(std::string_view text);

}  // namespace qv::listing
