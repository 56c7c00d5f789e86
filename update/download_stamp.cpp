#include "update/download_stamp.h"

#include <string>

namespace qv {
namespace {

std::string Padded(long long value, int digits) {
    std::string text = std::to_string(value);
    if (text.size() < static_cast<std::size_t>(digits)) {
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    }
    return text;
}

}  // namespace

std::string DownloadStamp(const LocalTime& time) {
    // The calendar has no year 0: the year before 1 is 1 BC, written -1.
    const long long year = time.year;
    std::string stamp = year > 0 ? Padded(year, 4) : "-" + Padded(1 - year, 4);
    stamp += Padded(time.month, 2);
    stamp += Padded(time.day, 2);
    stamp += Padded(time.hour, 2);
    stamp += Padded(time.minute, 2);
    stamp += Padded(time.second, 2);
    return stamp;
}

}  // namespace qv
