// The time stamp of a download address, and the local clock that gives it.

#include "update/download_stamp.h"
#include "platform/local_time.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <string>

namespace {

using qv::LocalTime;

TEST(DownloadStamp, EveryFieldHasItsWidthWithZerosInFront) {
    const struct {
        LocalTime time;
        std::string stamp;
    } cases[] = {
        {{2024, 3, 5, 7, 8, 9}, "20240305070809"},
        {{2024, 12, 31, 23, 59, 59}, "20241231235959"},
        {{2026, 10, 10, 10, 10, 10}, "20261010101010"},
        {{2000, 1, 1, 0, 0, 0}, "20000101000000"},
        {{1970, 1, 1, 0, 0, 0}, "19700101000000"},
        // Years below 1000 keep four digits.
        {{999, 3, 5, 7, 8, 9}, "09990305070809"},
        {{99, 3, 5, 7, 8, 9}, "00990305070809"},
        {{9, 3, 5, 7, 8, 9}, "00090305070809"},
        {{1, 1, 1, 0, 0, 0}, "00010101000000"},
        // Before year 1 the calendar counts back from -1.
        {{0, 3, 5, 7, 8, 9}, "-00010305070809"},
        {{-998, 3, 5, 7, 8, 9}, "-09990305070809"},
        {{-999, 3, 5, 7, 8, 9}, "-10000305070809"},
        // Past 9999 the year takes the digits it needs.
        {{10000, 3, 5, 7, 8, 9}, "100000305070809"},
        {{12345, 3, 5, 7, 8, 9}, "123450305070809"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qv::DownloadStamp(c.time), c.stamp) << c.stamp;
    }
}

// The stamp names a time as Qt's clock text "yyyyMMddHHmmss" did; its calendar has no year 0.
TEST(DownloadStamp, ReadsAsQtsClockText) {
    for (const int year : {-1000, -999, -1, 1, 9, 99, 999, 1000, 1969, 2038, 9999, 10000}) {
        const QDateTime time(QDate(year, 11, 9), QTime(8, 7, 6));
        ASSERT_TRUE(time.isValid()) << year;
        const LocalTime local{year < 0 ? year + 1 : year, 11, 9, 8, 7, 6};
        EXPECT_EQ(qv::DownloadStamp(local),
                  time.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString())
            << year;
    }
}

TEST(LocalTime, IsTheSystemsLocalTimeNow) {
    // Taken until both readings fall within one second: the clock may tick between them.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QDateTime before = QDateTime::currentDateTime();
        const LocalTime now = qv::LocalTimeNow();
        const QDateTime after = QDateTime::currentDateTime();
        if (before.toSecsSinceEpoch() != after.toSecsSinceEpoch()) continue;
        const LocalTime expected{before.date().year(),   before.date().month(),
                                 before.date().day(),    before.time().hour(),
                                 before.time().minute(), before.time().second()};
        EXPECT_EQ(qv::DownloadStamp(now), qv::DownloadStamp(expected));
        EXPECT_EQ(now.month, expected.month);
        return;
    }
    ADD_FAILURE() << "the clock never stood still for one second";
}

}  // namespace
