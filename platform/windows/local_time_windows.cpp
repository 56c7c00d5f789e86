/*
 * Reads the system's local clock once, so all six fields belong to the same moment; milliseconds
 * are dropped.
 */
#include "platform/local_time.h"

#include <windows.h>

namespace qv {

LocalTime LocalTimeNow() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return LocalTime{
        .year = now.wYear,
        .month = now.wMonth,
        .day = now.wDay,
        .hour = now.wHour,
        .minute = now.wMinute,
        .second = now.wSecond,
    };
}

}  // namespace qv
