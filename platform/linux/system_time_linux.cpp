/*
 * Gives the wall clock in 100-nanosecond ticks: 2 s and 500 ns add 20,000,005.
 */
#include "platform/system_time.h"

#include <time.h>

namespace qv::system_time {

std::int64_t SystemTimeAsFileTime() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return kFileTimeOfUnixEpoch + std::int64_t(now.tv_sec) * 10'000'000 + now.tv_nsec / 100;
}

}  // namespace qv::system_time
