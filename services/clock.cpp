#include "services/clock.h"

#include <cmath>

namespace qv::clock {

double DateTimeFromFileTime(std::int64_t fileTime) {
    // Subtract in integers first: a double cannot hold a FILETIME count to the interval.
    return double(fileTime - kFileTimeOfDateTimeEpoch) / 864000000000.0;
}

double UnixSecondsFromDateTime(double dateTime) {
    return (dateTime - kDateTimeOfUnixEpoch) * 86400.0;
}

std::uint32_t UnixTimeFromSeconds(double seconds) {
    // llrint rounds in the default mode, to nearest with ties to even, as the processor's
    // own float-to-integer conversion does.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::llrint(seconds)));
}

}  // namespace qv::clock
