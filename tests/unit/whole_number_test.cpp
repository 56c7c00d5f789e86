// Whole-number reading of listing texts.

#include "update/whole_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace {

// The lowest value has no plain literal: the minus sign would apply to 9223372036854775808, which
// is already too large for the type.
constexpr auto kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr auto kMax64 = std::numeric_limits<std::int64_t>::max();

TEST(WholeNumber, Reads64BitNumbersAndNothingElse) {
    // The whole text has to be one decimal number with at most one sign; spaces, fractions,
    // exponents and hex prefixes give no value. Both limits are tried together with the first
    // number beyond each. The last text has an explicit length of 3, so its NUL counts as a
    // character, and its literal is in two parts because "\02" would be read as a single octal
    // escape.
    const std::pair<std::string_view, std::optional<std::int64_t>> cases[] = {
        {"0", 0},
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"-0", 0},
        {"007", 7},
        {"3000000000", 3000000000},
        {"9223372036854775807", kMax64},
        {"-9223372036854775808", kMin64},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"12a", std::nullopt},
        {"key : Length not found", std::nullopt},
        {std::string_view("1\0"
                          "2",
                          3),
         std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(qv::ReadWholeNumber64(text), expected) << '"' << text << '"';
    }
}

TEST(WholeNumber, Reads32BitNumbersWithADefault) {
    // A number outside 32 bits gives the default of 100 and is not clamped or wrapped: 2147483648
    // reads as 100.
    const std::pair<std::string_view, std::int32_t> cases[] = {
        {"0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 100},
        {"-2147483649", 100},
        {"3000000000", 100},
        {"abc", 100},
        {"", 100},
        {"7.5", 100},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(qv::ReadWholeNumber32Or(text), expected) << '"' << text << '"';
    }
    // A default passed by the caller takes the place of 100.
    EXPECT_EQ(qv::ReadWholeNumber32Or("x", -1), -1);
}

}  // namespace
