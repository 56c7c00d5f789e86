#include "update/whole_number.h"

#include <charconv>
#include <limits>

namespace qv {

std::optional<std::int64_t> ReadWholeNumber64(std::string_view text) {
    // from_chars takes no plus sign and would accept "-" before it; the sign is read here so
    // that "+-1" and "-+1" stay errors.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative) {
        if (magnitude > kMax) return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > kMax + 1) return std::nullopt;
    // -(2^63) has no positive counterpart; negate in unsigned arithmetic, which wraps exactly.
    return static_cast<std::int64_t>(0 - magnitude);
}

std::int32_t ReadWholeNumber32Or(std::string_view text, std::int32_t fallback) {
    const std::optional<std::int64_t> number = ReadWholeNumber64(text);
    if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
        *number > std::numeric_limits<std::int32_t>::max()) {
        return fallback;
    }
    return static_cast<std::int32_t>(*number);
}

}  // namespace qv
