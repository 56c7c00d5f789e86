#pragma once
// The one reader of hexadecimal digits, for digests, addresses and hive data alike.

namespace qv::hex {

/// The value of the hexadecimal digit `c` (either case), or -1 when `c` is no such digit.
constexpr int DigitValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace qv::hex
