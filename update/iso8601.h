#pragma once
// ISO 8601 date-times as the listing writes them, read into UTC instants.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

/// Reads "YYYY-MM-DD", optionally followed by "Thh:mm:ss", an optional fraction of a second
/// (".d..."; digits past the millisecond are dropped) and an optional zone: "Z", "+hh:mm",
/// "+hhmm" or "+hh" (or "-"). No zone means UTC; an offset is taken off to give UTC.
/// Gives milliseconds since 1970-01-01T00:00:00Z, or nullopt for any other text.
std::optional<std::int64_t> ReadIso8601Utc(std::string_view text);

}  // namespace qv
