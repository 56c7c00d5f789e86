/*
 * Reads the system clock and joins FILETIME's two 32-bit halves into one signed count.
 */
#include "platform/system_time.h"

#include <windows.h>

namespace qv::system_time {

std::int64_t SystemTimeAsFileTime() {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return static_cast<std::int64_t>((std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

}  // namespace qv::system_time
