#include "launch/qvlauncherhelper.h"
#include "platform/version_record.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* delimiter;
    const char* text;
    int limit;
    QStringList pieces;
};

TEST(SplitText, FollowsTheDelimiterAndLimitRules) {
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
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitText(c.delimiter, c.text, c.limit), c.pieces)
            << "delimiter '" << c.delimiter << "' text '" << c.text << "' limit " << c.limit;
    }
}

TEST(ShortVersion, KeepsThreePartsOfExactlyFour) {
    const std::pair<const char*, const char*> cases[] = {
        {"1.0.3.30", "1.0.3"},  {"1.0.3", "1.0.3"}, {"1.2.3.4.5", "1.2.3.4.5"}, {"", ""},
        {"1.0.3.30.", "1.0.3"}, {"1..3.4", "1..3"}, {"text", "text"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ShortVersion(in), QString(out)) << in;
}

TEST(VersionRecord, EmbeddedRecordCarriesTheProjectVersion) {
    EXPECT_EQ(GetVersionInfoString(), QStringLiteral("1.0.3.30"));
}

TEST(VersionRecord, DamagedRecordsAreRefused) {
    const QByteArray good = qv::version::LoadVersionResource();
    ASSERT_TRUE(qv::version::QueryFixedFileInfo(good).has_value());

    QByteArray badSignature = good;
    badSignature[badSignature.size() - 52] = 0;
    QByteArray badKey = good;
    badKey[6] = 'X';
    const QByteArray cases[] = {QByteArray(), good.left(good.size() - 1), badSignature, badKey};
    for (const QByteArray& block : cases) {
        EXPECT_FALSE(qv::version::QueryFixedFileInfo(block).has_value());
    }
}

}  // namespace
