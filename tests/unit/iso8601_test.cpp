// ISO 8601 reading into UTC instants.

#include "update/iso8601.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace {

// Instants are counted in milliseconds. They need 64 bits: k20240305 is about 1.7 million million,
// far past the range of a 32-bit integer.
constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kMinute = 60'000;
// 2024-03-05T00:00:00Z, as days since 1970-01-01.
constexpr std::int64_t k20240305 = 19787 * kDay;

// A text without a zone is taken as UTC. Instants before 1970 are negative, so -1 is a real result
// and a refusal has to be std::nullopt. The whole text must match, which is why a blank at either
// end is refused. The day is checked against the calendar: 2000-02-29 exists, 1900-02-29 does not.
TEST(Iso8601, ReadsTheListingsFormsIntoUtc) {
    const std::pair<std::string_view, std::optional<std::int64_t>> cases[] = {
        {"1970-01-01", 0},
        {"1970-01-01T00:00:00", 0},
        {"1969-12-31T23:59:59.999", -1},
        {"2024-03-05", k20240305},
        {"2024-03-05T07:08:09", k20240305 + 7 * kHour + 8 * kMinute + 9000},
        {"2024-03-05T07:08:09Z", k20240305 + 7 * kHour + 8 * kMinute + 9000},
        // Fractions to the millisecond; finer digits are dropped, not rounded.
        {"2024-03-05T00:00:00.5", k20240305 + 500},
        {"2024-03-05T00:00:00.05", k20240305 + 50},
        {"2024-03-05T00:00:00.123", k20240305 + 123},
        {"2024-03-05T00:00:00.1239", k20240305 + 123},
        {"2024-03-05T00:00:00.999999999", k20240305 + 999},
        {"2024-03-05T00:00:00.123Z", k20240305 + 123},
        // Offsets: the local time less the offset.
        {"2024-03-05T08:00:00+08:00", k20240305},
        {"2024-03-05T08:00:00+0800", k20240305},
        {"2024-03-05T08:00:00+08", k20240305},
        {"2024-03-04T19:30:00-04:30", k20240305},
        {"2024-03-05T00:00:00.250+00:00", k20240305 + 250},
        {"2024-03-05T00:00:00-00:00", k20240305},
        {"2024-02-29", k20240305 - 5 * kDay},
        {"2000-02-29", 11016 * kDay},
        {"0001-01-01", -62135596800000},
        {"9999-12-31T23:59:59.999", 253402300799999},
        // Everything else.
        {"", std::nullopt},
        {"2024", std::nullopt},
        {"2024-03", std::nullopt},
        {"20240305", std::nullopt},
        {"2024-3-5", std::nullopt},
        {"0000-01-01", std::nullopt},
        {"2023-02-29", std::nullopt},
        {"1900-02-29", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-00-10", std::nullopt},
        {"2024-04-31", std::nullopt},
        {"2024-03-05T", std::nullopt},
        {"2024-03-05 07:08:09", std::nullopt},
        {"2024-03-05t07:08:09", std::nullopt},
        {"2024-03-05T07:08", std::nullopt},
        {"2024-03-05T24:00:00", std::nullopt},
        {"2024-03-05T23:60:00", std::nullopt},
        {"2024-03-05T23:59:60", std::nullopt},
        {"2024-03-05T07:08:09.", std::nullopt},
        {"2024-03-05T07:08:09,5", std::nullopt},
        {"2024-03-05T07:08:09z", std::nullopt},
        {"2024-03-05T07:08:09ZZ", std::nullopt},
        {"2024-03-05T07:08:09+8", std::nullopt},
        {"2024-03-05T07:08:09+24:00", std::nullopt},
        {"2024-03-05T07:08:09+08:60", std::nullopt},
        {"2024-03-05T07:08:09+08:", std::nullopt},
        {"2024-03-05T07:08:09+08:00Z", std::nullopt},
        {"2024-03-05Z", std::nullopt},
        {" 2024-03-05", std::nullopt},
        {"2024-03-05 ", std::nullopt},
        {"key : LastChanged not found", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        // The quotes around the text make a leading or trailing blank visible in a failure
        // message.
        EXPECT_EQ(qv::ReadIso8601Utc(text), expected) << '"' << text << '"';
    }
}

// The local time less its offset must give 22:15:30.120 on 30 June. With +08:00, 06:15:30 on 1
// July goes back eight hours into June; with -05, 17:15:30 goes forward five; with +0530, 03:45:30
// goes back five and a half. ".12" means 120 ms, and the last digit of ".1205" is dropped.
TEST(Iso8601, OneInstantWrittenInSeveralZonesReadsTheSame) {
    const auto utc = qv::ReadIso8601Utc("2024-06-30T22:15:30.120Z");
    // The test has to stop here on a failed read. Otherwise a reader that refused everything would
    // compare std::nullopt with std::nullopt below and pass.
    ASSERT_TRUE(utc);
    for (const std::string_view text :
         {"2024-06-30T22:15:30.12", "2024-07-01T06:15:30.120+08:00", "2024-06-30T17:15:30.120-05",
          "2024-07-01T03:45:30.1205+0530"}) {
        EXPECT_EQ(qv::ReadIso8601Utc(text), utc) << text;
    }
}

}  // namespace
