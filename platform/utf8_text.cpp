#include "platform/utf8_text.h"

#include <optional>

namespace qv::utf8 {
namespace {

struct Character {
    char32_t point = 0;
    std::size_t size = 0;
};

// The character at the start of `text`, or nullopt when its bytes are not well-formed.
std::optional<Character> FirstCharacter(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return Character{lead, 1};
    std::size_t size = 0;
    char32_t point = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        size = 2;
        point = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        size = 3;
        point = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        size = 4;
        point = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (text.size() < size) return std::nullopt;
    for (std::size_t i = 1; i < size; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xc0) != 0x80) return std::nullopt;
        point = (point << 6) | (next & 0x3f);
    }
    const char32_t smallest = size == 2 ? 0x80 : size == 3 ? 0x800 : 0x10000;
    if (point < smallest || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) {
        return std::nullopt;
    }
    return Character{point, size};
}

// The length of the white space character that `text` (not empty) starts with; 0 for none.
std::size_t SpaceLength(std::string_view text) {
    const std::optional<Character> c = FirstCharacter(text);
    return c && IsSpace(c->point) ? c->size : 0;
}

}  // namespace

bool IsSpace(char32_t point) {
    return point == 0x20 || (point >= 0x09 && point <= 0x0d) || point == 0x85 || point == 0xa0 ||
           point == 0x1680 || (point >= 0x2000 && point <= 0x200a) || point == 0x2028 ||
           point == 0x2029 || point == 0x202f || point == 0x205f || point == 0x3000;
}

std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& at) {
    if (at >= text.size()) return std::nullopt;
    const std::optional<Character> c = FirstCharacter(text.substr(at));
    if (!c) return std::nullopt;
    at += c->size;
    return c->point;
}

bool IsWellFormed(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
        } else if (!NextCodePoint(text, at)) {
            return false;
        }
    }
    return true;
}

std::string_view WithoutCutLastCharacter(std::string_view text) {
    std::size_t lead = text.size();
    std::size_t following = 0;
    while (lead > 0 && following < 3 &&
           (static_cast<unsigned char>(text[lead - 1]) & 0xc0) == 0x80) {
        --lead;
        ++following;
    }
    if (lead == 0) return text;
    const auto byte = static_cast<unsigned char>(text[lead - 1]);
    const std::size_t announced = byte >= 0xc2 && byte <= 0xdf   ? 1
                                  : byte >= 0xe0 && byte <= 0xef ? 2
                                  : byte >= 0xf0 && byte <= 0xf4 ? 3
                                                                 : 0;
    return following < announced ? text.substr(0, lead - 1) : text;
}

void AppendCodePoint(std::string& text, char32_t point) {
    if (point < 0x80) {
        text += char(point);
    } else if (point < 0x800) {
        text += char(0xc0 | (point >> 6));
        text += char(0x80 | (point & 0x3f));
    } else if (point < 0x10000) {
        text += char(0xe0 | (point >> 12));
        text += char(0x80 | ((point >> 6) & 0x3f));
        text += char(0x80 | (point & 0x3f));
    } else {
        text += char(0xf0 | (point >> 18));
        text += char(0x80 | ((point >> 12) & 0x3f));
        text += char(0x80 | ((point >> 6) & 0x3f));
        text += char(0x80 | (point & 0x3f));
    }
}

std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<Character> c = FirstCharacter(text.substr(at));
        const std::size_t size = c ? c->size : 1;
        units += c && c->point > 0xffff ? 2 : 1;
        at += size;
    }
    return units;
}

std::string Utf16Prefix(std::string_view text, std::size_t units) {
    std::size_t at = 0;
    std::size_t taken = 0;
    while (at < text.size()) {
        const std::optional<Character> c = FirstCharacter(text.substr(at));
        const std::size_t needed = c && c->point > 0xffff ? 2 : 1;
        if (taken + needed > units) break;
        taken += needed;
        at += c ? c->size : 1;
    }
    return std::string(text.substr(0, at));
}

std::string Repaired(std::string_view text) {
    std::string repaired;
    repaired.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (const std::optional<Character> c = FirstCharacter(text.substr(at))) {
            repaired.append(text.substr(at, c->size));
            at += c->size;
        } else {
            repaired += "\xef\xbf\xbd";
            ++at;
        }
    }
    return repaired;
}

std::string_view TrimmedOfSpace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t size = SpaceLength(text.substr(begin));
        if (size == 0) break;
        begin += size;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last character.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
        if (SpaceLength(text.substr(start, end - start)) != end - start) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace qv::utf8
