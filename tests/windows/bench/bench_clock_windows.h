#pragma once
// Shared by the Windows benchmark programs: the wall clock in Unix nanoseconds, the same clock
// the timing script reads with `date +%s%N` (Wine maps it to the host's), and the start moment
// the script put in QV_BENCH_T0_NS just before it started the program.

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace qv::bench {

inline long long NowUnixNs() {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    const std::uint64_t ticks = (std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr std::uint64_t kUnixEpochTicks = 116444736000000000ULL;  // 1601 to 1970, in 100 ns
    return static_cast<long long>((ticks - kUnixEpochTicks) * 100);
}

inline std::optional<long long> BenchStartNs() {
    const char* t0 = std::getenv("QV_BENCH_T0_NS");
    if (!t0) return std::nullopt;
    return std::atoll(t0);
}

}  // namespace qv::bench
