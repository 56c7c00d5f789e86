// The decisions about a download: where it may go, when its body is too long, whether the
// finished file matches and may replace the old one, and whether it becomes a program.

#include "update/download_expectation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace {

using qv::DownloadExpectation;

// The bytes not listed are zero. The two digests differ in their third byte alone, 3 against 4, so
// a comparison that stops early would take them for equal.
constexpr qv::Sha256Digest kDigest = {1, 2, 3};
constexpr qv::Sha256Digest kOtherDigest = {1, 2, 4};
constexpr auto kNone = std::nullopt;

// Arguments left out set no demand: Expect(10) bounds the size, while Expect(kNone, kNone, 10)
// sets just the limit.
DownloadExpectation Expect(std::optional<std::int64_t> size,
                           std::optional<qv::Sha256Digest> sha256 = kNone,
                           std::optional<std::int64_t> sizeLimit = kNone, bool program = false) {
    DownloadExpectation expected;
    expected.size = size;
    expected.sha256 = sha256;
    expected.sizeLimit = sizeLimit;
    expected.program = program;
    return expected;
}

TEST(DownloadExpectation, OnlyAFileOrNothingMayBeDownloadedOver) {
    // No text means that the download may go ahead; otherwise the text is the reason given for the
    // refusal.
    const std::pair<qv::DestinationState, std::optional<std::string_view>> cases[] = {
        {qv::DestinationState::Free, std::nullopt},
        {qv::DestinationState::WritableFile, std::nullopt},
        {qv::DestinationState::ReadOnlyFile, "Permission denied."},
        {qv::DestinationState::NotAFile, "A folder or other non-file has that name."},
    };
    for (const auto& [state, refusal] : cases) {
        EXPECT_EQ(qv::DestinationRefusal(state), refusal) << static_cast<int>(state);
    }
}

TEST(DownloadExpectation, ABodyIsStoppedWhereItPassesItsBound) {
    // At this bound, adding written and more would overflow a signed 64-bit value, which is
    // undefined behaviour. The last two rows therefore need a comparison that does not form the
    // sum, such as more against bound minus written.
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // `written` counts the bytes already taken and `more` the piece about to follow. Reaching the
    // bound is still allowed: 4 + 6 = 10 fits a size of 10, 4 + 7 = 11 does not. When both are set
    // the size decides, so 10 + 10 fits a size of 20 in spite of the limit of 10.
    const struct {
        const char* name;
        DownloadExpectation expected;
        std::int64_t written, more;
        bool past;
    } cases[] = {
        {"no bound", {}, 1'000'000, 1'000'000, false},
        {"up to the size", Expect(10), 4, 6, false},
        {"one byte past the size", Expect(10), 4, 7, true},
        {"past it in the first piece", Expect(10), 0, 11, true},
        {"an empty body of size 0", Expect(0), 0, 0, false},
        {"any byte past size 0", Expect(0), 0, 1, true},
        {"up to the limit", Expect(kNone, kNone, 10), 10, 0, false},
        {"past the limit", Expect(kNone, kNone, 10), 10, 1, true},
        {"the size rules over the limit", Expect(20, kNone, 10), 10, 10, false},
        {"no overflow near the top", Expect(kMax), kMax - 1, 1, false},
        {"no overflow past the top", Expect(kMax), kMax, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qv::GoesPastBound(c.expected, c.written, c.more), c.past);
    }
    // MostBytes gives the bound itself, with the same precedence: the size 5 over the limit 9,
    // then the limit, then none.
    EXPECT_EQ(qv::MostBytes(Expect(5, kNone, 9)), 5);
    EXPECT_EQ(qv::MostBytes(Expect(kNone, kNone, 9)), 9);
    EXPECT_EQ(qv::MostBytes({}), std::nullopt);
}

TEST(DownloadExpectation, OnlyAFileOfTheExpectedSizeAndDigestMatches) {
    // A digest that was asked for but not taken counts as a mismatch, while one taken without
    // being asked for is ignored. The limit plays no part here: 37 bytes under a limit of 100
    // match.
    const struct {
        const char* name;
        DownloadExpectation expected;
        std::int64_t length;
        std::optional<qv::Sha256Digest> digest;
        bool matches;
    } cases[] = {
        {"nothing expected", {}, 37, std::nullopt, true},
        {"nothing expected, a digest taken", {}, 37, kDigest, true},
        {"right size", Expect(37), 37, std::nullopt, true},
        {"short", Expect(37), 36, std::nullopt, false},
        {"long", Expect(37), 38, std::nullopt, false},
        {"right digest", Expect(kNone, kDigest), 37, kDigest, true},
        {"wrong digest", Expect(kNone, kDigest), 37, kOtherDigest, false},
        {"no digest taken", Expect(kNone, kDigest), 37, std::nullopt, false},
        {"both right", Expect(37, kDigest), 37, kDigest, true},
        {"right digest, wrong size", Expect(36, kDigest), 37, kDigest, false},
        {"right size, wrong digest", Expect(37, kDigest), 37, kOtherDigest, false},
        {"a limit is no size", Expect(kNone, kNone, 100), 37, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qv::MatchesExpectation(c.expected, c.length, c.digest), c.matches);
    }
}

// All four combinations: the mode needs the program flag set and the second argument false. A
// plain file does not get it either way.
TEST(DownloadExpectation, OnlyANewProgramGetsTheProgramMode) {
    EXPECT_TRUE(qv::GetsProgramMode(Expect(kNone, kNone, kNone, true), false));
    EXPECT_FALSE(qv::GetsProgramMode(Expect(kNone, kNone, kNone, true), true));
    EXPECT_FALSE(qv::GetsProgramMode(Expect(kNone), false));
    EXPECT_FALSE(qv::GetsProgramMode(Expect(kNone), true));
}

}  // namespace
