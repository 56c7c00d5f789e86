#pragma once
// The case fold that makes two registry names the same name whatever their letter case.

namespace qv::text {

/// The simple Unicode case fold of `point` (a Unicode scalar value): "A" and "a" both give "a",
/// the Kelvin sign gives "k"; a character without a fold gives itself.
char32_t CaseFolded(char32_t point);

}  // namespace qv::text
