/*
 * Runs tables of inputs and expected results through the splitting of texts, the shortening of
 * versions and the printing of version words in decimal, then checks the embedded version record.
 * The record tests start from the raw bytes that LoadVersionResource gives, and QueryFixedFileInfo
 * either reads them or gives an empty optional. Damaged records are made by changing copies of
 * those bytes, so the intact record has to be readable first.
 */
#include "launch/version_text.h"
#include "platform/version_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SplitCase {
    const char* delimiter;
    const char* text;
    int limit;
    std::vector<std::string> pieces;
};

TEST(SplitText, FollowsTheDelimiterAndLimitRules) {
    // Limit 0 splits everywhere, a positive limit caps the number of pieces and leaves the rest
    // unsplit in the last, and a negative one gives the text whole. Empty pieces are kept at the
    // start and in the middle but dropped at the end.
    const SplitCase cases[] = {
        {".", "", 0, {}},
        {".", "a..b", 0, {"a", "", "b"}},
        {".", ".a", 0, {"", "a"}},
        {".", "a.", 0, {"a"}},
        {".", "a.b.c", 2, {"a", "b.c"}},
        {".", "a.b.c", 1, {"a.b.c"}},
        {".", "a.b.c", -1, {"a.b.c"}},
        {".", "a.b.c", 5, {"a", "b", "c"}},
        {"", "a.b", 0, {"a.b"}},
        {"::", "a::b::", 0, {"a", "b"}},
        // Whole characters on both sides: the pieces are the characters around the delimiter.
        {"。", "版本。1。二", 0, {"版本", "1", "二"}},
        {".", "游戏.启动器", 0, {"游戏", "启动器"}},
        {"。", "版本。1。二", 2, {"版本", "1。二"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitText(c.delimiter, c.text, c.limit), c.pieces)
            << "delimiter '" << c.delimiter << "' text '" << c.text << "' limit " << c.limit;
    }
}

TEST(ShortVersion, KeepsThreePartsOfExactlyFour) {
    // A closing dot adds no fifth part, so "1.0.3.30." is still shortened, while an empty part in
    // the middle counts as one: "1..3.4" becomes "1..3".
    const std::pair<const char*, const char*> cases[] = {
        {"1.0.3.30", "1.0.3"},  {"1.0.3", "1.0.3"}, {"1.2.3.4.5", "1.2.3.4.5"}, {"", ""},
        {"1.0.3.30.", "1.0.3"}, {"1..3.4", "1..3"}, {"text", "text"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ShortVersion(in), std::string(out)) << in;
}

TEST(FileVersionText, GivesEachWordInDecimal) {
    // Each 32-bit word carries two unsigned parts, the high half first: 0x0003001E gives 3 and
    // 0x1E, which is 30.
    const std::pair<qv::version::FixedFileInfo, const char*> cases[] = {
        {{0x00010000, 0x0003001E}, "1.0.3.30"},
        {{0, 0}, "0.0.0.0"},
        {{0xFFFFFFFF, 0xFFFFFFFF}, "65535.65535.65535.65535"},
        {{0x0001FFFF, 0x80000001}, "1.65535.32768.1"},
    };
    for (const auto& [fixed, text] : cases) EXPECT_EQ(qv::version::FileVersionText(fixed), text);
}

TEST(VersionRecord, EmbeddedRecordCarriesTheProjectVersion) {
    EXPECT_EQ(GetVersionInfoString(), "1.0.3.30");
}

TEST(VersionRecord, DamagedRecordsAreRefused) {
    const std::string good = qv::version::LoadVersionResource();
    ASSERT_TRUE(qv::version::QueryFixedFileInfo(good).has_value());

    std::string badSignature = good;
    // The fixed info is 52 bytes long with its signature first, so counting 52 back from the
    // record's end hits the signature.
    badSignature[badSignature.size() - 52] = 0;
    std::string badKey = good;
    // Three 16-bit header fields take bytes 0 to 5, so byte 6 begins the record's key.
    badKey[6] = 'X';
    const std::string cases[] = {std::string(), good.substr(0, good.size() - 1), badSignature,
                                 badKey};
    for (const std::string& block : cases) {
        EXPECT_FALSE(qv::version::QueryFixedFileInfo(block).has_value());
    }
}

}  // namespace
