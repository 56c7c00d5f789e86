/*
 * Parses a date-time strictly from left to right and works out its UTC instant in integer
 * arithmetic, without the system's time zone or calendar functions. ReadIso8601Utc moves a Cursor
 * over the text; the first piece that is missing or out of range ends the reading with nullopt.
 * Date, time of day and fraction add up in one millisecond count, from which the offset is taken
 * last.
 */
#include "update/iso8601.h"

#include <cstddef>

namespace qv {
namespace {

class Cursor {
  public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ == text_.size(); }
    // Moves only on a match, so the caller can try one optional character after another at the
    // same place.
    bool Take(char c) {
        if (AtEnd() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    bool PeekDigit() const { return !AtEnd() && IsDigit(text_[pos_]); }
    /// Exactly `count` decimal digits as a number.
    std::optional<int> Digits(int count) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (!PeekDigit()) return std::nullopt;
            value = value * 10 + (text_[pos_++] - '0');
        }
        return value;
    }
    /// One or more digits read as a fraction of a second, in whole thousandths.
    std::optional<int> Milliseconds() {
        if (!PeekDigit()) return std::nullopt;
        int value = 0;
        int places = 0;
        for (; PeekDigit(); ++pos_) {
            // Surplus digits are still passed over, so that the cursor ends at the zone: .1239
            // gives 123, and .5 is filled up to 500 below.
            if (places == 3) continue;  // finer than a millisecond: dropped
            value = value * 10 + (text_[pos_] - '0');
            ++places;
        }
        for (; places < 3; ++places) value *= 10;
        return value;
    }

  private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    // The month indexes this table, so it must already be known to lie in 1 to 12.
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(int year, int month, int day) {
    // Years are counted from March, which puts the leap day at the end; January and February
    // belong to the year before.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and the epoch.
    // For 1970-01-01, era 4 gives 584388 and the day of the era is 135080, which makes 0.
    return std::int64_t{era} * 146097 + dayOfEra - 719468;
}

}  // namespace

std::optional<std::int64_t> ReadIso8601Utc(std::string_view text) {
    Cursor in(text);
    const auto year = in.Digits(4);
    if (!year || !in.Take('-')) return std::nullopt;
    const auto month = in.Digits(2);
    if (!month || !in.Take('-')) return std::nullopt;
    const auto day = in.Digits(2);
    // The month's range is tested before DaysInMonth is called with it.
    if (!day || *year < 1 || *month < 1 || *month > 12 || *day < 1 ||
        *day > DaysInMonth(*year, *month)) {
        return std::nullopt;
    }
    std::int64_t milliseconds = DaysFromCivil(*year, *month, *day) * 86'400'000;
    if (in.AtEnd()) return milliseconds;

    if (!in.Take('T')) return std::nullopt;
    const auto hour = in.Digits(2);
    if (!hour || !in.Take(':')) return std::nullopt;
    const auto minute = in.Digits(2);
    if (!minute || !in.Take(':')) return std::nullopt;
    const auto second = in.Digits(2);
    // A leap second (60) and the hour 24 are refused.
    if (!second || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    milliseconds += ((*hour * 60 + *minute) * 60 + *second) * std::int64_t{1000};
    if (in.Take('.')) {
        const auto fraction = in.Milliseconds();
        if (!fraction) return std::nullopt;
        milliseconds += *fraction;
    }
    if (in.AtEnd()) return milliseconds;
    if (in.Take('Z')) return in.AtEnd() ? std::optional(milliseconds) : std::nullopt;

    int sign = 0;
    if (in.Take('+')) {
        sign = 1;
    } else if (in.Take('-')) {
        sign = -1;
    } else {
        return std::nullopt;
    }
    const auto offsetHours = in.Digits(2);
    if (!offsetHours || *offsetHours > 23) return std::nullopt;
    int offsetMinutes = 0;
    if (!in.AtEnd()) {
        in.Take(':');  // "+hh:mm" and "+hhmm" are the same offset
        const auto minutes = in.Digits(2);
        if (!minutes || *minutes > 59 || !in.AtEnd()) return std::nullopt;
        offsetMinutes = *minutes;
    }
    // The text gives local time at the offset; UTC lies the offset behind it.
    return milliseconds - sign * (*offsetHours * 60 + offsetMinutes) * std::int64_t{60'000};
}

}  // namespace qv
