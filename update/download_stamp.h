#pragma once
// The time stamp that makes every download address a new one, so that no cache on the way
// answers with a file it kept.

#include "platform/local_time.h"

#include <string>

namespace qv {

/// `time` as "yyyyMMddHHmmss": the year in at least four digits, every other field in two,
/// zeros in front. A year before 1 is written with a minus sign and counted from -1 back
/// (astronomical 0 is "-0001"), as the calendar names it.
std::string DownloadStamp(const LocalTime& time);

}  // namespace qv
