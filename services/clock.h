#pragma once
// The time arithmetic behind NowUTC and UnixTimeNow, as pure functions of the system time so
// that fixed instants can be checked.

#include <cstdint>

namespace qv::clock {

/// 100-nanosecond intervals from 1601-01-01 to 1899-12-30 (109205 days).
inline constexpr std::int64_t kFileTimeOfDateTimeEpoch = 94353120000000000;
/// Days from 1899-12-30 to 1970-01-01.
inline constexpr double kDateTimeOfUnixEpoch = 25569.0;

/// A FILETIME count as a date-time: days since 1899-12-30 with the time of day as fraction.
double DateTimeFromFileTime(std::int64_t fileTime);

/// Seconds since 1970-01-01 for a date-time, before any rounding.
double UnixSecondsFromDateTime(double dateTime);

/// Rounds to the nearest whole second, a tie going to the even one, and keeps the low 32 bits.
std::uint32_t UnixTimeFromSeconds(double seconds);

}  // namespace qv::clock
