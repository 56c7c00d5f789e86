#pragma once
// ISO 8601 date-times as the listing writes them, read into UTC instants.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

/// Milliseconds since 1970-01-01T00:00:00Z of "YYYY-MM-DD[Thh:mm:ss[.d...][zone]]", zone "Z",
/// "±hh:mm", "±hhmm" or "±hh" (none: UTC), digits past the millisecond dropped; else nullopt.
std::optional<std::int64_t> ReadIso8601Utc(std::string_view text);

}  // namespace qv
