#include "platform/local_time.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace qv {

LocalTime LocalTimeNow() {
    // The precise clock: time() reads the coarse one, which may still show the second before.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm fields{};
    // A time the zone rules cannot place is still a time: it is given as UTC.
    if (localtime_r(&now, &fields) == nullptr) gmtime_r(&now, &fields);
    return LocalTime{
        .year = fields.tm_year + 1900,
        .month = fields.tm_mon + 1,
        .day = fields.tm_mday,
        .hour = fields.tm_hour,
        .minute = fields.tm_min,
        // A leap second is named by the second before it: no clock text counts to 60.
        .second = std::min(fields.tm_sec, 59),
    };
}

}  // namespace qv
