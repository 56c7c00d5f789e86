/*
 * Checks the steps from a file time, counted in 100-nanosecond ticks, to a day number held as a
 * double, then to seconds, then to an unsigned 32-bit Unix time. Fixed instants run through the
 * whole chain, and the last step, which rounds and wraps, is also tested alone. The helper object
 * is then held against the real clock and against files of known size in a temporary folder.
 */
#include "services/clock.h"
#include "launch/qvlauncherhelper.h"
#include "platform/system_time.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <ctime>

namespace {

using qv::clock::DateTimeFromFileTime;
using qv::clock::UnixSecondsFromDateTime;
using qv::clock::UnixTimeFromSeconds;
using qv::system_time::kFileTimeOfUnixEpoch;

// Day fractions are seldom exact in a double, so the rounding in the last step is what brings back
// the whole second. 1000000000 seconds are 11574 days and 6400 seconds, and 6400/86400 has no
// exact binary form.
std::uint32_t UnixTimeAt(std::int64_t fileTime) {
    return UnixTimeFromSeconds(UnixSecondsFromDateTime(DateTimeFromFileTime(fileTime)));
}

TEST(Clock, FixedInstants) {
    EXPECT_EQ(DateTimeFromFileTime(kFileTimeOfUnixEpoch), 25569.0);
    EXPECT_EQ(UnixTimeAt(kFileTimeOfUnixEpoch), 0u);
    EXPECT_EQ(DateTimeFromFileTime(qv::clock::kFileTimeOfDateTimeEpoch), 0.0);
    // File time 0 is 1601-01-01, which lies 109205 days before day 0; with the 25569 days from
    // there to 1970 that makes 134774.
    EXPECT_EQ(DateTimeFromFileTime(0), -109205.0);
    EXPECT_EQ(DateTimeFromFileTime(kFileTimeOfUnixEpoch + 864000000000 / 2), 25569.5);
    // 2001-09-09 01:46:40 UTC and 2106-02-07 06:28:16 UTC, where 32 bits wrap.
    EXPECT_EQ(UnixTimeAt(kFileTimeOfUnixEpoch + 1'000'000'000LL * 10'000'000), 1'000'000'000u);
    // 4294967296 is 2^32, so the low 32 bits are 0 again.
    EXPECT_EQ(UnixTimeAt(kFileTimeOfUnixEpoch + 4'294'967'296LL * 10'000'000), 0u);
}

// Rounding comes before the cut to 32 bits: 4294967297.4 becomes 4294967297 and then 1. Ties go to
// the even neighbour, so 10.5 gives 10 and 11.5 gives 12, and -1 wraps to 4294967295.
TEST(Clock, SecondsRoundToNearestWithTiesToEvenAndKeepTheLow32Bits) {
    const std::pair<double, std::uint32_t> cases[] = {
        {0.0, 0u},           {10.5, 10u},
        {11.5, 12u},         {0.5, 0u},
        {1.5, 2u},           {10.4999, 10u},
        {10.5001, 11u},      {-0.5, 0u},
        {-1.0, 4294967295u}, {4294967295.0, 4294967295u},
        {4294967296.0, 0u},  {4294967297.4, 1u},
    };
    for (const auto& [seconds, unixTime] : cases) {
        EXPECT_EQ(UnixTimeFromSeconds(seconds), unixTime) << seconds;
    }
}

TEST(Clock, ReadsTheSystemClock) {
    Thelper helper;
    const auto before = std::uint32_t(std::time(nullptr));
    const std::uint32_t now = helper.UnixTimeNow();
    const auto after = std::uint32_t(std::time(nullptr));
    EXPECT_GE(now, before);
    // std::time drops the fraction while the helper's seconds are rounded to nearest, so now may
    // be one ahead of after.
    EXPECT_LE(now, after + 1);
}

TEST(LocalFileSize, GivesTheFullSize) {
    qv::test::TempDir dir;
    // Declared after dir and therefore destroyed before it. The sizes below are asked for by bare
    // file name.
    const qv::test::WorkingFolder inside(dir.path());
    Thelper helper;

    // Sparse, so no disk space is used for it.
    const qint64 big = (qint64(5) << 30) + 123;
    QFile file(dir.file(QStringLiteral("qv.exe")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(big));
    file.close();
    // The size is 5368709243 bytes; cut to 32 bits it would read 1073741947.
    EXPECT_EQ(helper.LocalFileSize("qv.exe"), big);

    dir.write(QStringLiteral("empty.dll"), {});
    dir.write(QStringLiteral("sk4d.dll"), QByteArray(1000, 'x'));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    EXPECT_EQ(helper.LocalFileSize("empty.dll"), 0);
    EXPECT_EQ(helper.LocalFileSize("sk4d.dll"), 1000);
    // A folder gives 0 like an empty file; only a missing name gives -1.
    EXPECT_EQ(helper.LocalFileSize("folder"), 0);
    EXPECT_EQ(helper.LocalFileSize("missing.exe"), -1);
}

}  // namespace
