// When a listed digest, beside size and date, calls for a download.

#include "update/repair_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

using qv::Sha256Digest;

// Repeats one byte value, so two different fills give two different digests.
Sha256Digest DigestOf(std::uint8_t fill) {
    Sha256Digest digest{};
    digest.fill(fill);
    return digest;
}

const Sha256Digest kListed = DigestOf(0xab);
const Sha256Digest kOther = DigestOf(0x01);
constexpr std::int64_t kListedAt = 1'709'622'489'123;  // 2024-03-05T07:08:09.123Z in ms

// The first function says whether the digest has a say at all, the second whether to download. The
// first is not given the local digest, so a caller can ask it before hashing the file.
TEST(RepairRules, TheMainLauncherIsRepairedOnlyWhenItsDateIsCurrentAndItsDigestDiffers) {
    struct Case {
        const char* name;
        std::optional<Sha256Digest> listed;
        std::optional<std::int64_t> remembered;
        std::optional<Sha256Digest> local;
        bool decides;
        bool repair;
    };
    // One millisecond either way takes the digest out of the decision: a remembered date ending in
    // 124 or 122, against the listed 123, leaves `repair` false although the digests differ. With
    // an unreadable file the digest still decides, but against a repair.
    const Case cases[] = {
        {"same date, other digest", kListed, kListedAt, kOther, true, true},
        {"same date, same digest", kListed, kListedAt, kListed, true, false},
        {"same date, file unreadable", kListed, kListedAt, std::nullopt, true, false},
        {"same date, no digest listed", std::nullopt, kListedAt, kOther, false, false},
        {"remembered date later: a server gone back is never followed", kListed, kListedAt + 1,
         kOther, false, false},
        {"remembered date earlier: the date already decides", kListed, kListedAt - 1, kOther, false,
         false},
        {"no remembered date, other digest: the digest decides", kListed, std::nullopt, kOther,
         true, true},
        {"no remembered date, same digest", kListed, std::nullopt, kListed, true, false},
        {"no remembered date, file unreadable", kListed, std::nullopt, std::nullopt, true, false},
        {"no remembered date, no digest listed: the size decides", std::nullopt, std::nullopt,
         kOther, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qv::LauncherDigestDecides(c.listed, c.remembered, kListedAt), c.decides);
        EXPECT_EQ(qv::NeedsRepair(c.listed, c.remembered, kListedAt, c.local), c.repair);
    }
}

TEST(RepairRules, ARememberedDateMoreThanADayAheadOfTheClockCountsAsNone) {
    constexpr std::int64_t kNow = kListedAt;
    constexpr std::int64_t kDay = 24 * 60 * 60 * 1000;
    struct Case {
        const char* name;
        std::optional<std::int64_t> parsed;
        std::optional<std::int64_t> usable;
    };
    // The bound is included: 86,400,000 ms ahead is kept, 86,400,001 is not. A date dropped here
    // acts as no remembered date in the rule above, where the digest can decide. If it were kept,
    // a date in 2999 would make the server look gone back and shut the digest out.
    const Case cases[] = {
        {"no date", std::nullopt, std::nullopt},
        {"in the past", kNow - 1000, kNow - 1000},
        {"now", kNow, kNow},
        {"a day ahead: clocks and zones drift", kNow + kDay, kNow + kDay},
        {"a day and a millisecond ahead", kNow + kDay + 1, std::nullopt},
        {"2999-12-31", 32'503'593'600'000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qv::UsableRememberedInstant(c.parsed, kNow), c.usable);
    }
}

TEST(RepairRules, AUtilityFileIsDownloadedBySizeOrByItsListedDigest) {
    struct Case {
        const char* name;
        bool present;
        std::int64_t localSize;
        std::optional<Sha256Digest> listed;
        std::optional<Sha256Digest> local;
        bool decides;
        bool needed;
    };
    // The listed size is 10 in the calls below. Another size calls for a download whatever the
    // digests say. The digest is asked only at equal size, and an unreadable file or an unlisted
    // digest then means no download.
    const Case cases[] = {
        {"missing", false, 0, kListed, std::nullopt, false, true},
        {"missing, no digest listed", false, 0, std::nullopt, std::nullopt, false, true},
        {"other size", true, 9, kListed, kListed, false, true},
        {"other size, no digest listed", true, 9, std::nullopt, std::nullopt, false, true},
        {"same size, other digest: a same-size fix", true, 10, kListed, kOther, true, true},
        {"same size, same digest", true, 10, kListed, kListed, true, false},
        {"same size, no digest listed", true, 10, std::nullopt, kOther, false, false},
        {"same size, file unreadable", true, 10, kListed, std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The digest rule takes a digest and two sizes and cannot know that a file is missing, so
        // presence is checked first.
        EXPECT_EQ(c.present && qv::UtilityDigestDecides(c.listed, c.localSize, 10), c.decides);
        EXPECT_EQ(qv::NeedsUtilityDownload(c.present, c.localSize, 10, c.listed, c.local),
                  c.needed);
    }
}

}  // namespace
