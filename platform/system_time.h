#pragma once
// The system clock in the form the program's time arithmetic starts from.

#include <cstdint>

namespace qv::system_time {

/// 100-nanosecond intervals between 1601-01-01 and 1970-01-01, both UTC.
inline constexpr std::int64_t kFileTimeOfUnixEpoch = 116444736000000000;

/// The current system time as a FILETIME count: 100-nanosecond intervals since 1601-01-01 UTC.
std::int64_t SystemTimeAsFileTime();

}  // namespace qv::system_time
