#include "update/body_text.h"

#include "platform/ascii_case.h"
#include "platform/ascii_trim.h"
#include "platform/utf8_text.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace qv {
namespace {

enum class Charset { Utf8, Utf16, Utf16LE, Utf16BE, Utf32, Utf32LE, Utf32BE, Latin1 };

bool IsSeparator(char c) {
    return c == '-' || c == '_';
}

// Servers write "utf-8", "UTF8" and "utf_8" alike, so case and '-'/'_' are skipped; a
// separator left after the known name's last letter still differs.
bool NameMatches(std::string_view known, std::string_view name) {
    std::size_t k = 0;
    std::size_t n = 0;
    while (k < known.size() && n < name.size()) {
        if (IsSeparator(known[k])) {
            ++k;
        } else if (IsSeparator(name[n])) {
            ++n;
        } else if (ascii::Lower(known[k]) != ascii::Lower(name[n])) {
            return false;
        } else {
            ++k;
            ++n;
        }
    }
    return k == known.size() && n == name.size();
}

std::optional<Charset> CharsetNamed(std::string_view name) {
    // A name ends at a NUL, as C strings do.
    name = name.substr(0, name.find('\0'));
    const struct {
        std::string_view name;
        Charset charset;
    } known[] = {
        {"UTF-8", Charset::Utf8},       {"UTF-16", Charset::Utf16},
        {"UTF-16LE", Charset::Utf16LE}, {"UTF-16BE", Charset::Utf16BE},
        {"UTF-32", Charset::Utf32},     {"UTF-32LE", Charset::Utf32LE},
        {"UTF-32BE", Charset::Utf32BE}, {"ISO-8859-1", Charset::Latin1},
        {"Locale", Charset::Utf8},      {"latin1", Charset::Latin1},
    };
    for (const auto& k : known) {
        if (NameMatches(k.name, name)) return k.charset;
    }
    return std::nullopt;
}

bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

unsigned char Byte(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]);
}

std::string FromLatin1(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    for (const char c : body) utf8::AppendCodePoint(out, static_cast<unsigned char>(c));
    return out;
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// A bad sequence costs its first byte alone: reading goes on at the byte after it. A sequence
// that the end of the body cuts short is dropped.
std::string FromUtf8(std::string_view body) {
    if (body.starts_with(kUtf8Mark)) body.remove_prefix(kUtf8Mark.size());
    return utf8::Repaired(utf8::WithoutCutLastCharacter(body));
}

// UTF-16 code units as UTF-8: a surrogate pair gives its character, a surrogate without its
// partner a question mark.
std::string FromUtf16Units(const std::u16string& units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            utf8::AppendCodePoint(
                out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (IsSurrogate(unit)) {
            out.push_back('?');
        } else {
            utf8::AppendCodePoint(out, unit);
        }
    }
    return out;
}

enum class Order { Told, Little, Big };

// Without a byte-order mark, a body of told order is little-endian. A mark at the start is
// dropped in any order.
std::string FromUtf16(std::string_view body, Order order) {
    std::size_t i = 0;
    bool big = order == Order::Big;
    if (body.size() >= 2) {
        const char16_t first = static_cast<char16_t>(Byte(body, 0) << 8 | Byte(body, 1));
        if (order == Order::Told) {
            big = first == 0xFEFF;
            if (first == 0xFEFF || first == 0xFFFE) i = 2;
        } else if (first == (big ? 0xFEFF : 0xFFFE)) {
            i = 2;
        }
    }
    std::u16string units;
    units.reserve(body.size() / 2);
    for (; i + 1 < body.size(); i += 2) {
        units.push_back(big ? static_cast<char16_t>(Byte(body, i) << 8 | Byte(body, i + 1))
                            : static_cast<char16_t>(Byte(body, i + 1) << 8 | Byte(body, i)));
    }
    return FromUtf16Units(units);
}

// A value beyond 16 bits becomes a surrogate pair even when it is no character, so that the
// UTF-16 step decides alone what reads as U+FFFD.
std::string FromUtf32(std::string_view body, Order order) {
    std::size_t i = 0;
    bool big = order == Order::Big;
    const bool littleMark = body.starts_with(std::string_view("\xFF\xFE\0\0", 4));
    const bool bigMark = body.starts_with(std::string_view("\0\0\xFE\xFF", 4));
    if (order == Order::Told) {
        big = bigMark;
        if (littleMark || bigMark) i = 4;
    } else if (big ? bigMark : littleMark) {
        i = 4;
    }
    std::u16string units;
    units.reserve(body.size() / 4);
    for (; i + 3 < body.size(); i += 4) {
        char32_t c = 0;
        for (std::size_t k = 0; k < 4; ++k) c = (c << 8) | Byte(body, i + (big ? k : 3 - k));
        if (c >= 0x10000) {
            units.push_back(static_cast<char16_t>((c >> 10) + 0xD7C0));
            units.push_back(static_cast<char16_t>(c % 0x400 + 0xDC00));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return FromUtf16Units(units);
}

}  // namespace

std::string_view CharsetOf(std::string_view contentType) {
    for (std::size_t from = 0; from <= contentType.size();) {
        std::size_t end = contentType.find(';', from);
        if (end == std::string_view::npos) end = contentType.size();
        const std::string_view parameter = ascii::Trimmed(contentType.substr(from, end - from));
        from = end + 1;
        if (parameter.size() <= 8) continue;
        bool named = true;
        for (std::size_t k = 0; k < 8; ++k)
            named = named && ascii::Lower(parameter[k]) == "charset="[k];
        if (!named) continue;
        std::string_view value = ascii::Trimmed(parameter.substr(8));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return {};
}

namespace {

// The charset a body is read in: the declared one when known, else Latin-1.
Charset CharsetOfBody(std::string_view contentType) {
    const std::string_view charset = CharsetOf(contentType);
    if (charset.empty()) return Charset::Latin1;
    return CharsetNamed(charset).value_or(Charset::Latin1);
}

}  // namespace

std::string DecodeBody(std::string_view body, std::string_view contentType) {
    switch (CharsetOfBody(contentType)) {
        case Charset::Utf8:
            return FromUtf8(body);
        case Charset::Utf16:
            return FromUtf16(body, Order::Told);
        case Charset::Utf16LE:
            return FromUtf16(body, Order::Little);
        case Charset::Utf16BE:
            return FromUtf16(body, Order::Big);
        case Charset::Utf32:
            return FromUtf32(body, Order::Told);
        case Charset::Utf32LE:
            return FromUtf32(body, Order::Little);
        case Charset::Utf32BE:
            return FromUtf32(body, Order::Big);
        case Charset::Latin1:
            break;
    }
    return FromLatin1(body);
}

bool ReadsAsItsBytes(std::string_view body, std::string_view contentType) {
    switch (CharsetOfBody(contentType)) {
        case Charset::Utf8:
            return !body.starts_with(kUtf8Mark) && utf8::IsWellFormed(body);
        case Charset::Latin1:
            return std::all_of(body.begin(), body.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        default:
            return body.empty();
    }
}

}  // namespace qv
