#include "platform/registry_hive.h"

#include "platform/ascii_case.h"
#include "platform/case_fold.h"
#include "platform/error.h"
#include "platform/hex_digit.h"
#include "platform/utf8_text.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace qv::registry {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Long hex data is folded the way registry exports fold it, so lines stay readable; the width
// counts UTF-16 code units, as the registry's own tools count a line.
constexpr std::size_t kFoldWidth = 80;
// Up to this many values a key's values are searched in place while reading; beyond, by index.
constexpr std::size_t kValuesSearchedInPlace = 16;

Exception FormatError(int line, std::string_view reason) {
    return Exception(ErrorKind::Format,
                     "line " + std::to_string(line) + ": " + std::string(reason));
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string Hex(std::uint32_t number, int width) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%0*x", width, static_cast<unsigned>(number));
    return digits;
}

// --- Names ---

/// A UTF-8 name's UTF-16 units, each folded as the registry folds it; a character past U+FFFF
/// gives its high surrogate, then its fold (no fold leaves its block of 1024). A bad byte gives
/// 0xDC00 plus the byte, which no well-formed character gives there.
class NameUnits {
  public:
    explicit NameUnits(std::string_view text) : text_(text) {}

    bool Done() const { return second_ == 0 && at_ >= text_.size(); }
    /// The bytes taken so far; a boundary between characters when BetweenCharacters().
    std::size_t Offset() const { return at_; }
    bool BetweenCharacters() const { return second_ == 0; }

    char32_t Next() {
        if (second_ != 0) return std::exchange(second_, U'\0');
        const auto byte = static_cast<unsigned char>(text_[at_]);
        if (byte < 0x80) {
            ++at_;
            return ascii::Lower(char32_t(byte));
        }
        const std::optional<char32_t> point = utf8::NextCodePoint(text_, at_);
        if (!point) {
            ++at_;
            return 0xdc00 | byte;
        }
        if (*point < 0x10000) return text::CaseFolded(*point);
        second_ = text::CaseFolded(*point);
        return 0xd800 + ((*point - 0x10000) >> 10);
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
    char32_t second_ = 0;
};

/// The length in bytes of the start of `text` that is the same name as `name`, or nullopt
/// when `text` does not start with that name.
std::optional<std::size_t> SameNamePrefix(std::string_view text, std::string_view name) {
    NameUnits textUnits(text);
    NameUnits nameUnits(name);
    while (!nameUnits.Done()) {
        if (textUnits.Done() || textUnits.Next() != nameUnits.Next()) return std::nullopt;
    }
    if (!textUnits.BetweenCharacters()) return std::nullopt;
    return textUnits.Offset();
}

/// Where the part of `path` below `ancestor` starts, when `path` lies below it.
std::optional<std::size_t> PlaceBelow(std::string_view path, std::string_view ancestor) {
    if (ancestor.empty()) return path.empty() ? std::nullopt : std::optional<std::size_t>(0);
    const std::optional<std::size_t> prefix = SameNamePrefix(path, ancestor);
    if (!prefix || *prefix + 1 >= path.size() || path[*prefix] != '\\') return std::nullopt;
    return *prefix + 1;
}

/// True when a name or text can stand in a line of the text form.
bool Writable(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos &&
           utf8::IsWellFormed(text);
}

// --- Reading ---

/// The length of the white space character at `at`, or 0 when none stands there.
std::size_t SpaceAt(std::string_view text, std::size_t at) {
    std::size_t end = at;
    const std::optional<char32_t> point = utf8::NextCodePoint(text, end);
    return point && utf8::IsSpace(*point) ? end - at : 0;
}

std::size_t SkipSpace(std::string_view line, std::size_t pos) {
    while (pos < line.size()) {
        const std::size_t size = SpaceAt(line, pos);
        if (size == 0) break;
        pos += size;
    }
    return pos;
}

/// Reads a quoted text starting at `pos` (on the opening quote); moves `pos` past the closing
/// quote. Only \\ and \" are escapes, as registry exports write them.
std::string ReadQuoted(std::string_view line, std::size_t& pos, int lineNumber) {
    std::string text;
    ++pos;
    while (pos < line.size()) {
        // Plain runs are copied whole; values can be long.
        std::size_t end = line.find_first_of("\"\\", pos);
        if (end == std::string_view::npos) end = line.size();
        text.append(line.substr(pos, end - pos));
        pos = end;
        if (pos >= line.size()) break;
        if (line[pos++] == '"') return text;
        if (pos >= line.size() || (line[pos] != '\\' && line[pos] != '"')) {
            throw FormatError(lineNumber, "unknown escape in a quoted text");
        }
        text += line[pos++];
    }
    throw FormatError(lineNumber, "quoted text without its closing quote");
}

// Hex digits only: no sign, space or 0x prefix.
bool ReadHexNumber(std::string_view digits, std::uint32_t& number) {
    if (digits.empty() || digits.size() > 8) return false;
    number = 0;
    for (const char c : digits) {
        const int value = hex::DigitValue(c);
        if (value < 0) return false;
        number = number * 16 + std::uint32_t(value);
    }
    return true;
}

std::string ReadHexBytes(std::string_view list, int lineNumber) {
    std::string bytes;
    const std::string_view trimmed = utf8::TrimmedOfSpace(list);
    if (trimmed.empty()) return bytes;
    // Scanned in place: binary values run to megabytes, and a string per byte costs more
    // than the rest of reading them.
    bytes.reserve(trimmed.size() / 3 + 1);
    for (std::size_t start = 0;;) {
        std::size_t end = trimmed.find(',', start);
        if (end == std::string_view::npos) end = trimmed.size();
        const std::string_view item = trimmed.substr(start, end - start);
        const std::string_view digits = utf8::TrimmedOfSpace(item);
        const int high = digits.size() == 2 ? hex::DigitValue(digits[0]) : -1;
        const int low = digits.size() == 2 ? hex::DigitValue(digits[1]) : -1;
        if (high < 0 || low < 0) {
            throw FormatError(lineNumber, "bad byte " + Quoted(item) + " in hex data");
        }
        bytes += static_cast<char>(high * 16 + low);
        if (end == trimmed.size()) break;
        start = end + 1;
    }
    return bytes;
}

class Parser {
  public:
    Parser(const std::vector<std::string_view>& lines, const std::string& rootName)
        : lines_(lines), hive_(rootName) {}

    Hive Run() {
        std::size_t first = 0;
        while (first < lines_.size() && utf8::TrimmedOfSpace(lines_[first]).empty()) ++first;
        // An empty file is an empty hive: nothing in it can be lost by writing it again.
        if (first == lines_.size()) return std::move(hive_);
        if (utf8::TrimmedOfSpace(lines_[first]) != kHeader) {
            throw FormatError(int(first) + 1, "the header is not " + Quoted(kHeader));
        }
        for (index_ = first + 1; index_ < lines_.size(); ++index_) {
            const std::string_view line = utf8::TrimmedOfSpace(lines_[index_]);
            if (line.empty() || line.front() == ';') continue;
            if (line.front() == '[') {
                ReadSection(line);
            } else if (line.front() == '"' || line.front() == '@') {
                ReadValue(line);
            } else {
                throw FormatError(LineNumber(), "neither a key nor a value");
            }
        }
        return std::move(hive_);
    }

  private:
    int LineNumber() const { return int(index_) + 1; }

    void ReadSection(std::string_view line) {
        if (!line.ends_with(']')) throw FormatError(LineNumber(), "key name without its closing ]");
        const std::string_view name = line.substr(1, line.size() - 2);
        if (name.starts_with('-')) {
            throw FormatError(LineNumber(), "a key deletion has no place in a hive");
        }
        const std::string& root = hive_.rootName();
        std::string path;
        const std::optional<std::size_t> rootEnd = SameNamePrefix(name, root);
        if (rootEnd && *rootEnd == name.size()) {
            path.clear();
        } else if (rootEnd && name[*rootEnd] == '\\') {
            const auto normal = NormalizeKeyPath(name.substr(*rootEnd + 1));
            if (!normal || normal->empty()) {
                throw FormatError(LineNumber(), "key name with an empty part");
            }
            path = *normal;
        } else {
            throw FormatError(LineNumber(), "key outside " + root);
        }
        // A name the writer cannot store would make every later write of the hive fail.
        if (!Writable(path)) throw FormatError(LineNumber(), "key name that cannot be stored");
        HiveKey& key = hive_.CreateKey(path);
        // Keys are only ever added while reading, so a key's place in the hive is stable, and
        // each key keeps one index of its value names however often its section comes again.
        current_ = std::size_t(&key - hive_.keys().data());
        if (valueIndexes_.size() < hive_.keys().size()) valueIndexes_.resize(hive_.keys().size());
        inSection_ = true;
    }

    void ReadValue(std::string_view line) {
        if (!inSection_) throw FormatError(LineNumber(), "value before the first key");
        HiveValue value;
        std::size_t pos = 0;
        if (line.front() == '@') {
            pos = 1;
        } else {
            value.name = ReadQuoted(line, pos, LineNumber());
            if (!Writable(value.name)) {
                throw FormatError(LineNumber(), "value name that cannot be stored");
            }
        }
        pos = SkipSpace(line, pos);
        if (pos >= line.size() || line[pos] != '=') {
            throw FormatError(LineNumber(), "value name without =");
        }
        pos = SkipSpace(line, pos + 1);
        ReadData(line.substr(pos), value);
        // An index only past a few values: searching each time would read a key of many values
        // in quadratic time, and most keys hold too few to pay for one.
        HiveKey& key = hive_.KeyAt(current_);
        auto& names = valueIndexes_[current_];
        if (names.empty() && key.values.size() < kValuesSearchedInPlace) {
            key.SetValue(std::move(value));
            return;
        }
        if (names.empty()) {
            for (std::size_t i = 0; i < key.values.size(); ++i) {
                names.emplace(FoldedName(key.values[i].name), i);
            }
        }
        const auto [place, added] = names.try_emplace(FoldedName(value.name), key.values.size());
        if (added) {
            key.values.push_back(std::move(value));
        } else {
            key.values[place->second].kind = value.kind;
            key.values[place->second].data = std::move(value.data);
        }
    }

    void ReadData(std::string_view rest, HiveValue& value) {
        if (rest.starts_with('"')) {
            std::size_t end = 0;
            const std::string text = ReadQuoted(rest, end, LineNumber());
            if (!utf8::TrimmedOfSpace(rest.substr(end)).empty()) {
                throw FormatError(LineNumber(), "text after the closing quote");
            }
            value.kind = RegSz;
            value.data = TextToData(text);
        } else if (ascii::StartsWithIgnoringCase(rest, std::string_view("dword:"))) {
            std::uint32_t number = 0;
            if (!ReadHexNumber(utf8::TrimmedOfSpace(rest.substr(6)), number)) {
                throw FormatError(LineNumber(), "bad dword " + Quoted(rest.substr(6)));
            }
            value.kind = RegDword;
            value.data.clear();
            for (int shift = 0; shift < 32; shift += 8)
                value.data += char((number >> shift) & 0xff);
        } else if (ascii::StartsWithIgnoringCase(rest, std::string_view("hex"))) {
            ReadHexData(rest.substr(3), value);
        } else {
            throw FormatError(LineNumber(), "value data of no known form");
        }
    }

    void ReadHexData(std::string_view afterHex, HiveValue& value) {
        std::size_t colon = 0;
        if (afterHex.starts_with(':')) {
            value.kind = RegBinary;
        } else if (afterHex.starts_with('(')) {
            const std::size_t close = afterHex.find(')');
            std::uint32_t kind = 0;
            if (close == std::string_view::npos ||
                !ReadHexNumber(afterHex.substr(1, close - 1), kind) ||
                afterHex.substr(close + 1, 1) != ":") {
                throw FormatError(LineNumber(), "bad hex(kind): prefix");
            }
            value.kind = kind;
            colon = close + 1;
        } else {
            throw FormatError(LineNumber(), "value data of no known form");
        }
        const int firstLine = LineNumber();
        std::string list(utf8::TrimmedOfSpace(afterHex.substr(colon + 1)));
        // A trailing backslash continues the byte list on the next line.
        while (list.ends_with('\\')) {
            list.pop_back();
            if (++index_ >= lines_.size()) {
                throw FormatError(firstLine, "hex data continues past the end");
            }
            list += utf8::TrimmedOfSpace(lines_[index_]);
        }
        value.data = ReadHexBytes(list, firstLine);
    }

    const std::vector<std::string_view>& lines_;
    Hive hive_;
    std::size_t index_ = 0;
    std::size_t current_ = 0;
    std::vector<std::unordered_map<std::u32string, std::size_t>> valueIndexes_;
    bool inSection_ = false;
};

// --- Writing ---

/// Appends `text` in quotes, with \\ and \" escaped. Written piece by piece into the one
/// output text: a large hive has hundreds of thousands of values.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\' && c != '"') continue;
        out.append(text.substr(start, i - start));
        out += '\\';
        out += c;
        start = i + 1;
    }
    out.append(text.substr(start));
    out += '"';
}

char16_t UnitAt(std::string_view data, std::size_t i) {
    return char16_t(static_cast<unsigned char>(data[2 * i]) |
                    (static_cast<unsigned char>(data[2 * i + 1]) << 8));
}

/// The text of a REG_SZ value when its bytes come back exactly from its quoted form: whole
/// UTF-16 characters, none of them NUL, CR or LF, and one final NUL.
std::optional<std::string> QuotedFormOf(std::string_view data) {
    if (data.size() < 2 || data.size() % 2 != 0 || data[data.size() - 1] != 0 ||
        data[data.size() - 2] != 0) {
        return std::nullopt;
    }
    const std::size_t units = data.size() / 2 - 1;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t unit = UnitAt(data, i);
        if (unit == 0 || unit == u'\r' || unit == u'\n') return std::nullopt;
        if (unit >= 0xdc00 && unit <= 0xdfff) return std::nullopt;
        if (unit >= 0xd800 && unit <= 0xdbff) {
            if (i + 1 >= units || UnitAt(data, i + 1) < 0xdc00 || UnitAt(data, i + 1) > 0xdfff) {
                return std::nullopt;
            }
            ++i;
        }
    }
    return TextFromData(data);
}

void AppendHex(std::string& out, const std::string& prefix, std::string_view data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string line = prefix;
    std::size_t lineUnits = utf8::Utf16Length(prefix);
    for (std::size_t i = 0; i < data.size(); ++i) {
        const bool last = i + 1 == data.size();
        const std::size_t itemSize = last ? 2 : 3;
        if (i > 0 && lineUnits + itemSize + 1 > kFoldWidth) {
            out += line;
            out += '\\';
            out += kLineEnd;
            line = "  ";
            lineUnits = line.size();
        }
        const auto byte = static_cast<unsigned char>(data[i]);
        line += kDigits[byte >> 4];
        line += kDigits[byte & 0xf];
        if (!last) line += ',';
        lineUnits += itemSize;
    }
    out += line;
    out += kLineEnd;
}

void AppendValue(std::string& out, const HiveValue& value) {
    if (!Writable(value.name)) {
        throw Exception(ErrorKind::Format,
                        "the value name " + Quoted(value.name) + " cannot be stored");
    }
    const auto appendName = [&](std::string& to) {
        if (value.name.empty()) {
            to += '@';
        } else {
            AppendQuoted(to, value.name);
        }
    };
    if (value.kind == RegSz) {
        if (const std::optional<std::string> text = QuotedFormOf(value.data)) {
            appendName(out);
            out += '=';
            AppendQuoted(out, *text);
            out += kLineEnd;
            return;
        }
    }
    if (value.kind == RegDword && value.data.size() == 4) {
        std::uint32_t number = 0;
        for (int i = 3; i >= 0; --i)
            number = (number << 8) | static_cast<unsigned char>(value.data[i]);
        appendName(out);
        out += "=dword:" + Hex(number, 8);
        out += kLineEnd;
        return;
    }
    // The prefix counts towards the first line's width, so it is built whole first.
    std::string prefix;
    appendName(prefix);
    prefix += value.kind == RegBinary ? std::string("=hex:") : "=hex(" + Hex(value.kind, 0) + "):";
    AppendHex(out, prefix, value.data);
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
    if (a == b) return true;
    const std::optional<std::size_t> prefix = SameNamePrefix(a, b);
    return prefix && *prefix == a.size();
}

std::u32string FoldedName(std::string_view name) {
    std::u32string folded;
    folded.reserve(name.size());
    for (NameUnits units(name); !units.Done();) folded += units.Next();
    return folded;
}

std::optional<std::string> NormalizeKeyPath(std::string_view path) {
    std::string_view trimmed = path;
    if (trimmed.starts_with('\\')) trimmed.remove_prefix(1);
    if (trimmed.ends_with('\\')) trimmed.remove_suffix(1);
    if (trimmed.empty()) return std::string();
    // Searched for rather than split: a deep path would otherwise cost a string per level.
    if (trimmed.starts_with('\\') || trimmed.ends_with('\\') ||
        trimmed.find("\\\\") != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

const HiveValue* HiveKey::FindValue(std::string_view name) const {
    const auto it = std::find_if(values.begin(), values.end(),
                                 [&](const HiveValue& v) { return SameName(v.name, name); });
    return it == values.end() ? nullptr : &*it;
}

void HiveKey::SetValue(HiveValue value) {
    const auto it = std::find_if(values.begin(), values.end(),
                                 [&](const HiveValue& v) { return SameName(v.name, value.name); });
    if (it == values.end()) {
        values.push_back(std::move(value));
        return;
    }
    it->kind = value.kind;
    it->data = std::move(value.data);
}

bool HiveKey::DeleteValue(std::string_view name) {
    const auto it = std::find_if(values.begin(), values.end(),
                                 [&](const HiveValue& v) { return SameName(v.name, name); });
    if (it == values.end()) return false;
    values.erase(it);
    return true;
}

const HiveKey* Hive::FindKey(std::string_view path) const {
    const auto it = index_.find(FoldedName(path));
    return it == index_.end() ? nullptr : &keys_[it->second];
}

HiveKey* Hive::FindKey(std::string_view path) {
    return const_cast<HiveKey*>(std::as_const(*this).FindKey(path));
}

HiveKey& Hive::AddKey(std::string path) {
    index_.emplace(FoldedName(path), keys_.size());
    return keys_.emplace_back(HiveKey{std::move(path), {}});
}

void Hive::RebuildIndex() {
    index_.clear();
    for (std::size_t i = 0; i < keys_.size(); ++i) index_.emplace(FoldedName(keys_[i].path), i);
}

HiveKey& Hive::CreateKey(std::string_view path, bool* created) {
    if (created) *created = false;
    if (path.empty()) {
        if (HiveKey* root = FindKey(path)) return *root;
        if (created) *created = true;
        return AddKey(std::string());
    }
    // Every key's ancestors exist, so searching up from the deepest level stops at the first
    // that exists, and everything below it is new.
    std::size_t end = path.size();
    const HiveKey* found = nullptr;
    while (end > 0 && !(found = FindKey(path.substr(0, end)))) {
        const std::size_t slash = path.substr(0, end).rfind('\\');
        end = slash == std::string_view::npos ? 0 : slash;
    }
    if (found && end == path.size()) return const_cast<HiveKey&>(*found);
    // New levels keep the case of the existing ancestor, as the registry does; the rest of the
    // path is taken from `path` itself after the level that matched.
    std::string current = found ? found->path : std::string();
    HiveKey* key = nullptr;
    for (std::size_t start = found ? end + 1 : 0; start <= path.size();) {
        std::size_t next = path.find('\\', start);
        if (next == std::string_view::npos) next = path.size();
        if (start > 0) current += '\\';
        current.append(path.substr(start, next - start));
        key = &AddKey(current);
        start = next + 1;
    }
    if (created) *created = true;
    return *key;
}

bool Hive::DeleteKey(std::string_view path) {
    if (!FindKey(path)) return false;
    std::erase_if(keys_, [&](const HiveKey& k) {
        return SameName(k.path, path) || PlaceBelow(k.path, path).has_value();
    });
    RebuildIndex();
    return true;
}

std::vector<std::string> Hive::Subkeys(std::string_view path) const {
    std::vector<std::string> children;
    for (const HiveKey& k : keys_) {
        const std::optional<std::size_t> rest = PlaceBelow(k.path, path);
        if (rest && k.path.find('\\', *rest) == std::string::npos) children.push_back(k.path);
    }
    return children;
}

Hive ParseHive(std::string_view text, const std::string& rootName) {
    // A byte order mark before the text is no part of it.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    text = utf8::WithoutCutLastCharacter(text);
    if (!utf8::IsWellFormed(text)) throw Exception(ErrorKind::Format, "not UTF-8 text");
    // Lines are views on the text: a string of its own per line would cost a large hive an
    // allocation per line. Every use trims them, which also drops a CR before the LF.
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(
            text.substr(start, (end == std::string_view::npos ? text.size() : end) - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return Parser(lines, rootName).Run();
}

std::string FormatHive(const Hive& hive) {
    std::string out = std::string(kHeader) + std::string(kLineEnd) + std::string(kLineEnd);
    // Room for the whole text at once: a large hive would otherwise be copied as it grows.
    std::size_t estimate = out.size();
    for (const HiveKey& key : hive.keys()) {
        estimate += hive.rootName().size() + key.path.size() + 8;
        for (const HiveValue& value : key.values) {
            estimate += value.name.size() + value.data.size() * 3 + value.data.size() / 25 + 24;
        }
    }
    out.reserve(estimate);
    for (const HiveKey& key : hive.keys()) {
        if (!Writable(key.path)) {
            throw Exception(ErrorKind::Format,
                            "the key name " + Quoted(key.path) + " cannot be stored");
        }
        out += '[';
        out += hive.rootName();
        if (!key.path.empty()) {
            out += '\\';
            out += key.path;
        }
        out += ']';
        out += kLineEnd;
        for (const HiveValue& value : key.values) AppendValue(out, value);
        out += kLineEnd;
    }
    return out;
}

}  // namespace qv::registry
