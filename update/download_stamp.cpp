#include "update/download_stamp.h"

#include <string>

namespace qv {
namespace {

// Appends `value` (not negative) with zeros in front up to `digits` digits. Built by appending
// only: MinGW-w64's g++ 12 warns falsely of overlapping copies for a string's insert at -O3.
void AppendPadded(std::string& stamp, long long value, std::size_t digits) {
    const std::string text = std::to_string(value);
    if (text.size() < digits) stamp.append(digits - text.size(), '0');
    stamp.append(text);
}

}  // namespace

std::string DownloadStamp(const LocalTime& time) {
    // The calendar has no year 0: the year before 1 is 1 BC, written -1.
    const long long year = time.year;
    std::string stamp;
    if (year <= 0) stamp.push_back('-');
    AppendPadded(stamp, year > 0 ? year : 1 - year, 4);
    AppendPadded(stamp, time.month, 2);
    AppendPadded(stamp, time.day, 2);
    AppendPadded(stamp, time.hour, 2);
    AppendPadded(stamp, time.minute, 2);
    AppendPadded(stamp, time.second, 2);
    return stamp;
}

}  // namespace qv
