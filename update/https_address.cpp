#include "update/https_address.h"

#include "platform/ascii_case.h"
#include "platform/hex_digit.h"
#include "platform/utf8_text.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace qv {
namespace {

bool IsHexDigit(char c) {
    return hex::DigitValue(c) >= 0;
}

bool IsAsciiWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Characters that may stand in a path, query or host only percent-encoded. Bytes of
// non-ASCII characters pass: an address may carry them as they are.
bool IsValidComponent(std::string_view text) {
    constexpr std::string_view kForbidden = "\"<>\\^`{|}\x7f";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) continue;
        if (c <= 0x20 || kForbidden.find(char(c)) != std::string_view::npos) return false;
        if (c == '%' &&
            (i + 2 >= text.size() || !IsHexDigit(text[i + 1]) || !IsHexDigit(text[i + 2]))) {
            return false;
        }
    }
    return true;
}

// Non-ASCII characters no host name can hold: controls, spaces and what maps to one, the
// specials U+FFF0 to U+FFFF, private use and non-characters.
bool IsRefusedInHostName(char32_t point) {
    return point <= 0x9f || point == 0xa0 || point == 0x1680 ||
           (point >= 0x2000 && point <= 0x200a) || point == 0x2028 || point == 0x2029 ||
           point == 0x202f || point == 0x205f || point == 0x3000 ||
           (point >= 0xe000 && point <= 0xf8ff) || (point >= 0xfdd0 && point <= 0xfdef) ||
           (point >= 0xfff0 && point <= 0xffff) || (point & 0xfffe) == 0xfffe || point >= 0xf0000;
}

// Full stops that a host name may use in place of ".".
bool IsLabelSeparator(char32_t point) {
    return point == '.' || point == 0x3002 || point == 0xff0e || point == 0xff61;
}

bool IsNameCharacter(char32_t point) {
    return (point >= 'a' && point <= 'z') || (point >= 'A' && point <= 'Z') ||
           (point >= '0' && point <= '9') || point == '-' || point == '_';
}

// The length of a non-ASCII label as the name server sees it: "xn--" and its Punycode form.
std::size_t EncodedLength(const std::u32string& label) {
    constexpr std::uint64_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
    std::size_t length = 4;
    std::uint64_t basic = 0;
    for (const char32_t point : label) basic += point < 0x80 ? 1 : 0;
    length += basic + (basic > 0 ? 1 : 0);
    std::uint64_t n = 0x80, delta = 0, bias = 72, handled = basic;
    while (handled < label.size()) {
        std::uint64_t next = 0x110000;
        for (const char32_t point : label) {
            if (point >= n && point < next) next = point;
        }
        delta += (next - n) * (handled + 1);
        n = next;
        for (const char32_t point : label) {
            if (point < n) ++delta;
            if (point != n) continue;
            std::uint64_t q = delta;
            for (std::uint64_t k = kBase;; k += kBase) {
                const std::uint64_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
                ++length;
                if (q < t) break;
                q = (q - t) / (kBase - t);
            }
            // Adapt the bias as the encoder does, so that the count of digits stays exact.
            std::uint64_t d = handled == basic ? delta / kDamp : delta / 2;
            d += d / (handled + 1);
            std::uint64_t k = 0;
            while (d > ((kBase - kTMin) * kTMax) / 2) {
                d /= kBase - kTMin;
                k += kBase;
            }
            bias = k + (kBase - kTMin + 1) * d / (d + kSkew);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return length;
}

// One label of a host name: at most 63 characters once encoded. An ASCII label has no "-" at
// either end, and one marked as encoded has something after its mark.
bool IsLabel(const std::u32string& label, bool ascii) {
    if (label.empty()) return false;
    if (!ascii) return EncodedLength(label) <= 63;
    if (label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    return !(label.size() == 4 && (label[0] == 'x' || label[0] == 'X') &&
             (label[1] == 'n' || label[1] == 'N') && label[2] == '-' && label[3] == '-');
}

bool IsHostName(std::string_view host) {
    std::u32string label;
    bool asciiLabel = true;
    std::size_t labels = 0;
    std::size_t at = 0;
    bool endsWithSeparator = false;
    while (at < host.size()) {
        std::optional<char32_t> point = utf8::NextCodePoint(host, at);
        if (!point) return false;
        // Full-width forms, as an East Asian keyboard types them, stand for their ASCII letters.
        if (*point >= 0xff01 && *point <= 0xff5e) *point -= 0xfee0;
        if (IsLabelSeparator(*point)) {
            if (!IsLabel(label, asciiLabel)) return false;
            label.clear();
            asciiLabel = true;
            ++labels;
            endsWithSeparator = true;
            continue;
        }
        endsWithSeparator = false;
        if (*point < 0x80) {
            if (!IsNameCharacter(*point)) return false;
        } else {
            if (IsRefusedInHostName(*point)) return false;
            asciiLabel = false;
        }
        label += ascii::Lower(*point);
    }
    // A final dot names the root: allowed, but not as the whole name.
    if (endsWithSeparator) return labels > 0;
    return IsLabel(label, asciiLabel);
}

// A number as inet_aton reads one (`base` 0: "0x" hex, "0" octal, else decimal, after an
// optional "+"); nullopt when no digit leads or the value overflows.
struct ParsedNumber {
    std::uint64_t value = 0;
    std::size_t end = 0;
};

std::optional<ParsedNumber> ParseNumber(std::string_view text, std::size_t at, int base) {
    if (at < text.size() && text[at] == '+') ++at;
    if (base == 0) {
        base = 10;
        if (at < text.size() && text[at] == '0') {
            if (at + 1 < text.size() && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
                base = 16;
                at += 2;
            } else {
                base = 8;
            }
        }
    } else if (base == 16 && at + 1 < text.size() && text[at] == '0' &&
               (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        at += 2;
    }
    std::uint64_t value = 0;
    const std::size_t first = at;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        const int digit = hex::DigitValue(c);
        if (digit < 0 || digit >= base) break;
        if (value > (UINT64_MAX - std::uint64_t(digit)) / std::uint64_t(base)) return std::nullopt;
        value = value * std::uint64_t(base) + std::uint64_t(digit);
    }
    if (at == first) return std::nullopt;
    return ParsedNumber{value, at};
}

// Every form inet_aton takes ("1.2.3.4", "1.2.3", "0x7f.1", "2130706433"), as the
// system's resolver reads them; inside IPv6 only four parts without leading zeros.
bool IsIpv4Address(std::string_view text, bool insideIpv6) {
    std::size_t at = 0;
    for (int dots = 0; dots < 4; ++dots) {
        if (insideIpv6 && at < text.size() && text[at] == '0' && at + 1 < text.size() &&
            text[at + 1] != '.') {
            return false;
        }
        const std::optional<ParsedNumber> part = ParseNumber(text, at, 0);
        if (!part || part->value > 0xffffffffu) return false;
        const bool last = part->end == text.size();
        std::uint64_t largest = 0xff;
        if (last && dots < 3) largest = dots == 0 ? 0xffffffffu : dots == 1 ? 0xffffff : 0xffff;
        if (part->value > largest) return false;
        if (dots == 3 || last) return last && (!insideIpv6 || dots == 3);
        if (text[part->end] != '.') return false;
        at = part->end + 1;
    }
    return false;
}

bool IsIpv6Address(std::string_view text) {
    // A zone follows the one "%25" and is at least one character long.
    if (const std::size_t zone = text.find("%25"); zone != std::string_view::npos) {
        if (text.rfind("%25") != zone || zone + 3 >= text.size()) return false;
        text = text.substr(0, zone);
    }
    int groups = 0;
    bool elided = false;
    std::size_t at = 0;
    if (text.substr(0, 2) == "::") {
        elided = true;
        at = 2;
    } else if (!text.empty() && text[0] == ':') {
        return false;
    }
    while (at < text.size()) {
        const std::optional<ParsedNumber> group = ParseNumber(text, at, 16);
        if (group && group->end < text.size() && text[group->end] == '.') {
            // The IPv4 form counts as two groups and ends the address.
            if (!IsIpv4Address(text.substr(at), true)) return false;
            groups += 2;
            break;
        }
        if (!group || group->end - at > 4) return false;
        ++groups;
        at = group->end;
        if (at == text.size()) break;
        if (text[at] != ':') return false;
        if (groups == 8 && !elided) {
            // Eight groups and more that end in "::" have always passed: what follows the
            // eighth is not looked at beyond that ending and the count of dots.
            const auto dots = std::count(text.begin(), text.end(), '.');
            return text.ends_with("::") && (dots == 0 || dots == 3) &&
                   std::none_of(text.begin(), text.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        }
        ++at;
        if (at < text.size() && text[at] == ':') {
            if (elided) return false;
            elided = true;
            ++at;
        } else if (at == text.size()) {
            return false;  // a single ":" at the end
        }
    }
    return elided ? groups <= 7 : groups == 8;
}

// "v", one hexadecimal digit, ".", then unreserved, sub-delimiter and ":" characters.
bool IsIpFuture(std::string_view text) {
    constexpr std::string_view kAllowed = "-._~!$&'()*+,;=:";
    if (text.size() < 4 || !IsHexDigit(text[1]) || text[2] != '.') return false;
    std::size_t at = 3;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        const bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric && kAllowed.find(c) == std::string_view::npos) return false;
    }
    return true;
}

bool IsHost(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        if (host.size() < 2 || host.back() != ']') return false;
        const std::string_view inside = host.substr(1, host.size() - 2);
        if (!inside.empty() && inside.front() == 'v') return host.size() > 5 && IsIpFuture(inside);
        return IsIpv6Address(inside);
    }
    return IsIpv4Address(host, false) || IsHostName(host);
}

// The digits after a port's ":" as the parser adds them up (the sum wrapping around like an
// unsigned 64-bit number), kept when the result fits 16 bits.
bool IsPort(std::string_view digits) {
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + std::uint64_t(c - '0');
    }
    return value <= 0xffff;
}

bool IsAuthority(std::string_view authority) {
    // "@" with nothing before it leaves the user name empty, which is as good as none.
    if (const std::size_t at = authority.find('@'); at != std::string_view::npos) {
        if (at != 0) return false;
        authority.remove_prefix(1);
    }
    std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && !authority.empty() && authority.front() == '[') {
        const std::size_t closing = authority.find(']');
        if (closing == std::string_view::npos || closing > colon) colon = std::string_view::npos;
    }
    std::string_view host = authority;
    if (colon != std::string_view::npos) {
        if (colon + 1 < authority.size() && !IsPort(authority.substr(colon + 1))) return false;
        host = authority.substr(0, colon);
    }
    return IsValidComponent(host) && IsHost(host);
}

}  // namespace

bool IsPlainHttpsAddress(std::string_view text) {
    constexpr std::string_view kScheme = "https://";
    if (text.substr(0, kScheme.size()) != kScheme) return false;
    for (const char c : text) {
        if (IsAsciiWhiteSpace(c) || c == '#') return false;
    }
    const std::string_view rest = text.substr(kScheme.size());
    const std::size_t authorityEnd = rest.find_first_of("/?");
    const std::string_view authority = rest.substr(0, authorityEnd);
    if (!IsAuthority(authority)) return false;
    if (authorityEnd == std::string_view::npos) return true;
    const std::string_view afterAuthority = rest.substr(authorityEnd);
    return IsValidComponent(afterAuthority);
}

}  // namespace qv
