/*
 * Judges file names and renders the entries as JSON text. The name checks decode UTF-8 one
 * character at a time: one refuses what an address cannot carry, the other folds a name to a
 * skeleton and compares it with the skeletons of the launcher's own files. The listing is sorted
 * before it is written, so entries with distinct names give the same text in whatever order they
 * arrive. The functions share no changing state, and a caller must run the name checks itself,
 * since the rendering does not.
 */
#include "tools/qvpublish/listing_format.h"

#include "platform/ascii_case.h"
#include "platform/utf8_text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace qv::publish {
namespace {

// The ASCII letter or sign that a character is commonly mistaken for; 0 for a character
// that is invisible, and the character itself for anything else.
char32_t LooksLike(char32_t c) {
    struct Pair {
        char32_t from;
        char to;
    };
    // Pairs go by shape, not by sound, and capitals lead straight to lower-case letters: 0x041D
    // looks like a Latin H and so gives 'h', 0x0420 looks like P and gives 'p'.
    static constexpr Pair kLookAlikes[] = {
        // Cyrillic
        {0x0430, 'a'},
        {0x0435, 'e'},
        {0x043E, 'o'},
        {0x0440, 'p'},
        {0x0441, 'c'},
        {0x0443, 'y'},
        {0x0445, 'x'},
        {0x043A, 'k'},
        {0x0455, 's'},
        {0x0456, 'i'},
        {0x0458, 'j'},
        {0x0501, 'd'},
        {0x051B, 'q'},
        {0x051D, 'w'},
        {0x0410, 'a'},
        {0x0412, 'b'},
        {0x0415, 'e'},
        {0x041A, 'k'},
        {0x041C, 'm'},
        {0x041D, 'h'},
        {0x041E, 'o'},
        {0x0420, 'p'},
        {0x0421, 'c'},
        {0x0422, 't'},
        {0x0425, 'x'},
        {0x0405, 's'},
        {0x0406, 'i'},
        {0x0408, 'j'},
        {0x051A, 'q'},
        {0x04CF, 'l'},
        // Greek
        {0x03B1, 'a'},
        {0x03BF, 'o'},
        {0x03BD, 'v'},
        {0x03BA, 'k'},
        {0x03B9, 'i'},
        {0x03C7, 'x'},
        {0x0391, 'a'},
        {0x0392, 'b'},
        {0x0395, 'e'},
        {0x0396, 'z'},
        {0x0397, 'h'},
        {0x0399, 'i'},
        {0x039A, 'k'},
        {0x039C, 'm'},
        {0x039D, 'n'},
        {0x039F, 'o'},
        {0x03A1, 'p'},
        {0x03A4, 't'},
        {0x03A7, 'x'},
        {0x03A5, 'y'},
        // Latin and signs
        {0x0131, 'i'},
        {0x2113, 'l'},
        {0x2024, '.'},
        {0x2027, '.'},
        {0x2010, '-'},
        {0x2011, '-'},
        {0x2212, '-'},
    };
    static constexpr char32_t kInvisible[] = {0x00AD, 0x034F, 0x180E, 0x200B, 0x200C,
                                              0x200D, 0x200E, 0x200F, 0x2060, 0xFEFF};
    for (const char32_t invisible : kInvisible) {
        if (c == invisible) return 0;
    }
    // The block runs parallel to ASCII 0x21 to 0x7E, so one subtraction serves for all of it:
    // 0xFF51 - 0xFEE0 = 0x71, which is 'q'.
    if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFEE0;  // full-width forms of ASCII
    for (const Pair& pair : kLookAlikes) {
        if (pair.from == c) return char32_t(pair.to);
    }
    return c;
}

// A name with every character replaced by the one it passes for, in lower case, with the
// letters and digits that are told apart only by the font made one.
std::optional<std::u32string> Skeleton(std::string_view name) {
    std::u32string out;
    for (std::size_t i = 0; i < name.size();) {
        // The loop has no step of its own: it relies on this call to move i past the character it
        // decodes.
        const std::optional<char32_t> decoded = utf8::NextCodePoint(name, i);
        if (!decoded) return std::nullopt;
        char32_t c = LooksLike(*decoded);
        if (c == 0) continue;
        c = ascii::Lower(c);
        if (c == '1' || c == 'i' || c == '|') c = 'l';
        if (c == '0') c = 'o';
        out += c;
    }
    return out;
}

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        // A plain char may be signed, and then the bytes of a non-ASCII character would be
        // negative and pass for control characters below. As unsigned values they are 0x80 or more
        // and are copied unchanged.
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
    // Rounding down, not towards zero, keeps the time of day from going negative before 1970: -1
    // ms gives the day 1969-12-31 and the time 23:59:59.999.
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
    // In a path these two stand for the folder itself and its parent.
    if (name == "." || name == "..") return "\"" + std::string(name) + "\" is not a file name";
    // The launcher appends names to its download address as they stand, so a name may hold
    // only characters that stand for themselves in the path of an address.
    constexpr std::string_view kBreaksAddress = " \"#%<>?[\\]^`{|}/";
    for (std::size_t i = 0; i < name.size();) {
        const std::optional<char32_t> c = utf8::NextCodePoint(name, i);
        if (!c) return "the name is not valid UTF-8";
        // Covers the controls of ASCII, DEL, and the second control range that Unicode has from
        // 0x80 to 0x9F.
        if (*c < 0x20 || *c == 0x7F || (*c >= 0x80 && *c <= 0x9F))
            return "the name contains a control character";
        // The range test must come first, because char() keeps only the low byte: U+0123 would
        // turn into 0x23 and be refused as '#'. Other characters beyond ASCII pass.
        if (*c < 0x80 && kBreaksAddress.find(char(*c)) != std::string_view::npos) {
            return std::string("the name contains '") + char(*c) +
                   "', which a download address cannot carry as it stands";
        }
    }
    return {};
}

std::optional<std::string_view> LookAlikeOf(std::string_view name) {
    static constexpr std::string_view kLauncherFiles[] = {"qv.exe", "sk4d.dll",
                                                          "internet_test.txt"};
    const std::optional<std::u32string> skeleton = Skeleton(name);
    // A name that is not valid UTF-8 counts as no imitation here; NameProblem is the check that
    // reports it.
    if (!skeleton) return std::nullopt;
    for (const std::string_view known : kLauncherFiles) {
        // The exact name is the real file and is passed over, while "QV.exe" differs in its bytes
        // but shares the skeleton "qv.exe". The known names are plain ASCII, so their skeletons
        // always exist and can be dereferenced.
        if (name != known && *skeleton == *Skeleton(known)) return known;
    }
    return std::nullopt;
}

std::string ListingJson(std::vector<ListingEntry> entries) {
    // The list was taken by value, so sorting leaves the caller's order alone. std::string
    // compares its characters as unsigned bytes, which puts non-ASCII names after ASCII ones.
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
    // If first is still set, no entry was written and the text is "[]" on one line; otherwise the
    // closing bracket gets its own line.
    out += first ? "]\n" : "\n]\n";
    return out;
}

std::string HexLower(std::span<const unsigned char> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char b : bytes) {
        // The high half goes first: 0xAF becomes "af".
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

}  // namespace qv::publish
