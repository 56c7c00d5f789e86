#include "platform/registry_value.h"

#include "platform/utf8_text.h"

#include <optional>

namespace qv::registry {
namespace {

char16_t UnitAt(std::string_view data, std::size_t i) {
    // Without the unsigned casts, a byte from 0x80 up could sign-extend and overwrite the other
    // half.
    return char16_t(static_cast<unsigned char>(data[2 * i]) |
                    (static_cast<unsigned char>(data[2 * i + 1]) << 8));
}

}  // namespace

std::string TextToData(std::string_view text) {
    std::string data;
    data.reserve((text.size() + 1) * 2);
    const auto append = [&](char32_t unit) {
        data += char(unit & 0xff);
        data += char((unit >> 8) & 0xff);
    };
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<char32_t> point = utf8::NextCodePoint(text, at);
        if (!point) {
            append(0xfffd);
            ++at;
        } else if (*point < 0x10000) {
            append(*point);
        } else {
            // U+1F600 less 0x10000 is 0xF600: its top bits 0x3D give 0xD83D, its low ten 0x200
            // give 0xDE00.
            append(0xd800 + ((*point - 0x10000) >> 10));
            append(0xdc00 + ((*point - 0x10000) & 0x3ff));
        }
    }
    append(0);
    return data;
}

std::string TextFromData(std::string_view data) {
    std::string text;
    text.reserve(data.size() / 2);
    const std::size_t units = data.size() / 2;  // an odd last byte is no unit
    for (std::size_t i = 0; i < units; ++i) {
        char32_t point = UnitAt(data, i);
        if (point == 0) break;
        if (point >= 0xd800 && point <= 0xdbff && i + 1 < units && UnitAt(data, i + 1) >= 0xdc00 &&
            UnitAt(data, i + 1) <= 0xdfff) {
            point = 0x10000 + ((point - 0xd800) << 10) + (UnitAt(data, i + 1) - 0xdc00);
            ++i;
        } else if (point >= 0xd800 && point <= 0xdfff) {
            // Only the lone half is consumed, so the unit after it is still read by itself.
            point = 0xfffd;
        }
        utf8::AppendCodePoint(text, point);
    }
    return text;
}

}  // namespace qv::registry
