#include "tools/qvpublish/listing_format.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace qv::publish {
namespace {

// Decodes one UTF-8 sequence at `text[i]`; nullopt for anything Unicode does not allow
// (stray continuation bytes, overlong forms, surrogates, values past U+10FFFF, cut-off ends).
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (i + length > text.size()) return std::nullopt;
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    i += length;
    return value;
}

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

std::optional<std::string> IsoUtcMilliseconds(std::int64_t ms) {
    using namespace std::chrono;
    const sys_time<milliseconds> instant{milliseconds{ms}};
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    if (date.year() < year{1} || date.year() > year{9999}) return std::nullopt;
    const hh_mm_ss time{instant - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()),
                  int(time.subseconds().count()));
    return std::string(text);
}

std::string NameProblem(std::string_view name) {
    if (name.empty()) return "the name is empty";
    if (name == "." || name == "..") return "\"" + std::string(name) + "\" is not a file name";
    // The launcher appends names to its download address as they stand, so a name may hold
    // only characters that stand for themselves in the path of an address.
    constexpr std::string_view kBreaksAddress = " \"#%<>?[\\]^`{|}/";
    for (std::size_t i = 0; i < name.size();) {
        const std::optional<char32_t> c = DecodeUtf8(name, i);
        if (!c) return "the name is not valid UTF-8";
        if (*c < 0x20 || *c == 0x7F || (*c >= 0x80 && *c <= 0x9F))
            return "the name contains a control character";
        if (*c < 0x80 && kBreaksAddress.find(char(*c)) != std::string_view::npos) {
            return std::string("the name contains '") + char(*c) +
                   "', which a download address cannot carry as it stands";
        }
    }
    return {};
}

std::string ListingJson(std::vector<ListingEntry> entries) {
    std::sort(entries.begin(), entries.end(), [](const ListingEntry& a, const ListingEntry& b) {
        return a.objectName < b.objectName;
    });
    std::string out = "[";
    bool first = true;
    for (const ListingEntry& entry : entries) {
        const std::optional<std::string> changed = IsoUtcMilliseconds(entry.lastChangedMs);
        if (!changed) {
            throw std::invalid_argument("the modification time of " + entry.objectName +
                                        " lies outside the years 0001 to 9999");
        }
        out += first ? "\n  {" : ",\n  {";
        first = false;
        out += "\"ObjectName\": ";
        AppendJsonString(out, entry.objectName);
        out += ", \"LastChanged\": ";
        AppendJsonString(out, *changed);
        out += ", \"Length\": " + std::to_string(entry.length);
        out += ", \"Sha256\": ";
        AppendJsonString(out, entry.sha256);
        out += '}';
    }
    out += first ? "]\n" : "\n]\n";
    return out;
}

std::string HexLower(std::span<const unsigned char> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

}  // namespace qv::publish
