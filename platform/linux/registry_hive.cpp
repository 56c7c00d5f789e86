#include "platform/registry_hive.h"

#include "platform/error.h"
#include "platform/qt_text.h"

#include <QStringDecoder>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <utility>

namespace qv::registry {
namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kLineEnd = QStringLiteral("\r\n");
// Long hex data is folded the way registry exports fold it, so lines stay readable.
constexpr int kFoldWidth = 80;
// Up to this many values a key's values are searched in place while reading; beyond, by index.
constexpr std::size_t kValuesSearchedInPlace = 16;

Exception FormatError(int line, const QString& reason) {
    return Exception(ErrorKind::Format,
                     ToUtf8(QStringLiteral("line %1: %2").arg(line).arg(reason)));
}

bool IsBelow(const QString& path, const QString& ancestor) {
    if (ancestor.isEmpty()) return !path.isEmpty();
    return path.size() > ancestor.size() + 1 && path.at(ancestor.size()) == u'\\' &&
           SameName(path.left(ancestor.size()), ancestor);
}

/// True when a name or text can stand in a line of the text form.
bool Writable(const QString& text) {
    return text.isValidUtf16() && !text.contains(u'\r') && !text.contains(u'\n') &&
           !text.contains(QChar(0));
}

/// The registry's fold of one code unit; `previous` is the unit before it (0 at the start).
char32_t FoldUnit(char16_t unit, char16_t previous) {
    if (QChar::isLowSurrogate(unit) && QChar::isHighSurrogate(previous)) {
        return QChar::toCaseFolded(QChar::surrogateToUcs4(previous, unit));
    }
    if (QChar::isSurrogate(unit)) return unit;
    return QChar::toCaseFolded(char32_t(unit));
}

// --- Reading ---

/// Reads a quoted text starting at `pos` (on the opening quote); moves `pos` past the closing
/// quote. Only \\ and \" are escapes, as registry exports write them.
QString ReadQuoted(QStringView line, qsizetype& pos, int lineNumber) {
    QString text;
    ++pos;
    while (pos < line.size()) {
        // Plain runs are copied whole; values can be long.
        qsizetype end = pos;
        while (end < line.size() && line.at(end) != u'"' && line.at(end) != u'\\') ++end;
        text += line.sliced(pos, end - pos);
        pos = end;
        if (pos >= line.size()) break;
        if (line.at(pos++) == u'"') return text;
        if (pos >= line.size() || (line.at(pos) != u'\\' && line.at(pos) != u'"')) {
            throw FormatError(lineNumber, QStringLiteral("unknown escape in a quoted text"));
        }
        text += line.at(pos++);
    }
    throw FormatError(lineNumber, QStringLiteral("quoted text without its closing quote"));
}

bool ReadHexNumber(QStringView digits, std::uint32_t& number) {
    const auto isHexDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    if (digits.isEmpty() || digits.size() > 8) return false;
    // toUInt alone would also take a sign, spaces or a 0x prefix.
    if (!std::all_of(digits.begin(), digits.end(), isHexDigit)) return false;
    bool ok = false;
    number = digits.toUInt(&ok, 16);
    return ok;
}

int HexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

QByteArray ReadHexBytes(const QString& list, int lineNumber) {
    QByteArray bytes;
    const QStringView trimmed = QStringView(list).trimmed();
    if (trimmed.isEmpty()) return bytes;
    // Scanned in place: binary values run to megabytes, and a string per byte costs more
    // than the rest of reading them.
    bytes.reserve(trimmed.size() / 3 + 1);
    for (qsizetype start = 0;;) {
        qsizetype end = trimmed.indexOf(u',', start);
        if (end < 0) end = trimmed.size();
        const QStringView item = trimmed.sliced(start, end - start);
        const QStringView digits = item.trimmed();
        const int high = digits.size() == 2 ? HexDigitValue(digits.at(0)) : -1;
        const int low = digits.size() == 2 ? HexDigitValue(digits.at(1)) : -1;
        if (high < 0 || low < 0) {
            throw FormatError(lineNumber,
                              QStringLiteral("bad byte \"%1\" in hex data").arg(item.toString()));
        }
        bytes.append(static_cast<char>(high * 16 + low));
        if (end == trimmed.size()) break;
        start = end + 1;
    }
    return bytes;
}

class Parser {
  public:
    Parser(const std::vector<QStringView>& lines, const QString& rootName)
        : lines_(lines), hive_(rootName) {}

    Hive Run() {
        qsizetype first = 0;
        while (first < Count() && lines_[std::size_t(first)].trimmed().isEmpty()) ++first;
        // An empty file is an empty hive: nothing in it can be lost by writing it again.
        if (first == Count()) return std::move(hive_);
        if (lines_[std::size_t(first)].trimmed() != kHeader) {
            throw FormatError(int(first) + 1,
                              QStringLiteral("the header is not \"%1\"").arg(kHeader));
        }
        for (index_ = first + 1; index_ < Count(); ++index_) {
            const QStringView line = lines_[std::size_t(index_)].trimmed();
            if (line.isEmpty() || line.startsWith(u';')) continue;
            if (line.startsWith(u'[')) {
                ReadSection(line);
            } else if (line.startsWith(u'"') || line.startsWith(u'@')) {
                ReadValue(line);
            } else {
                throw FormatError(LineNumber(), QStringLiteral("neither a key nor a value"));
            }
        }
        return std::move(hive_);
    }

  private:
    int LineNumber() const { return int(index_) + 1; }
    qsizetype Count() const { return qsizetype(lines_.size()); }

    void ReadSection(QStringView line) {
        if (!line.endsWith(u']')) {
            throw FormatError(LineNumber(), QStringLiteral("key name without its closing ]"));
        }
        const QStringView name = line.mid(1, line.size() - 2);
        if (name.startsWith(u'-')) {
            throw FormatError(LineNumber(),
                              QStringLiteral("a key deletion has no place in a hive"));
        }
        const QString& root = hive_.rootName();
        QString path;
        if (SameName(name, root)) {
            path.clear();
        } else if (name.size() > root.size() && name.at(root.size()) == u'\\' &&
                   SameName(name.left(root.size()), root)) {
            const auto normal = NormalizeKeyPath(name.mid(root.size() + 1).toString());
            if (!normal || normal->isEmpty()) {
                throw FormatError(LineNumber(), QStringLiteral("key name with an empty part"));
            }
            path = *normal;
        } else {
            throw FormatError(LineNumber(), QStringLiteral("key outside %1").arg(root));
        }
        // A name the writer cannot store would make every later write of the hive fail.
        if (!Writable(path)) {
            throw FormatError(LineNumber(), QStringLiteral("key name that cannot be stored"));
        }
        HiveKey& key = hive_.CreateKey(path);
        // Keys are only ever added while reading, so a key's place in the hive is stable, and
        // each key keeps one index of its value names however often its section comes again.
        current_ = std::size_t(&key - hive_.keys().data());
        if (valueIndexes_.size() < hive_.keys().size()) valueIndexes_.resize(hive_.keys().size());
        inSection_ = true;
    }

    void ReadValue(QStringView line) {
        if (!inSection_) {
            throw FormatError(LineNumber(), QStringLiteral("value before the first key"));
        }
        HiveValue value;
        qsizetype pos = 0;
        if (line.at(0) == u'@') {
            pos = 1;
        } else {
            value.name = ReadQuoted(line, pos, LineNumber());
            if (!Writable(value.name)) {
                throw FormatError(LineNumber(), QStringLiteral("value name that cannot be stored"));
            }
        }
        while (pos < line.size() && line.at(pos).isSpace()) ++pos;
        if (pos >= line.size() || line.at(pos) != u'=') {
            throw FormatError(LineNumber(), QStringLiteral("value name without ="));
        }
        ++pos;
        while (pos < line.size() && line.at(pos).isSpace()) ++pos;
        ReadData(line, pos, value);
        // The hive's own SetValue searches the key's values; a key with many values would
        // make reading it grow with the square of their count.
        // Most keys hold a few values, and searching those beats keeping an index for each.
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

    void ReadData(QStringView line, qsizetype pos, HiveValue& value) {
        const QStringView rest = line.mid(pos);
        if (rest.startsWith(u'"')) {
            qsizetype end = 0;
            const QString text = ReadQuoted(rest, end, LineNumber());
            if (!rest.mid(end).trimmed().isEmpty()) {
                throw FormatError(LineNumber(), QStringLiteral("text after the closing quote"));
            }
            value.kind = RegSz;
            value.data = TextToData(text);
        } else if (rest.startsWith(QStringLiteral("dword:"), Qt::CaseInsensitive)) {
            std::uint32_t number = 0;
            if (!ReadHexNumber(rest.mid(6).trimmed(), number)) {
                throw FormatError(LineNumber(),
                                  QStringLiteral("bad dword \"%1\"").arg(rest.mid(6)));
            }
            value.kind = RegDword;
            value.data.resize(4);
            qToLittleEndian(number, value.data.data());
        } else if (rest.startsWith(QStringLiteral("hex"), Qt::CaseInsensitive)) {
            ReadHexData(rest.mid(3), value);
        } else {
            throw FormatError(LineNumber(), QStringLiteral("value data of no known form"));
        }
    }

    void ReadHexData(QStringView afterHex, HiveValue& value) {
        qsizetype colon = 0;
        if (afterHex.startsWith(u':')) {
            value.kind = RegBinary;
            colon = 0;
        } else if (afterHex.startsWith(u'(')) {
            const qsizetype close = afterHex.indexOf(u')');
            std::uint32_t kind = 0;
            if (close < 0 || !ReadHexNumber(afterHex.mid(1, close - 1), kind) ||
                afterHex.mid(close + 1, 1) != QStringLiteral(":")) {
                throw FormatError(LineNumber(), QStringLiteral("bad hex(kind): prefix"));
            }
            value.kind = kind;
            colon = close + 1;
        } else {
            throw FormatError(LineNumber(), QStringLiteral("value data of no known form"));
        }
        const int firstLine = LineNumber();
        QString list = afterHex.mid(colon + 1).trimmed().toString();
        // A trailing backslash continues the byte list on the next line.
        while (list.endsWith(u'\\')) {
            list.chop(1);
            if (++index_ >= Count()) {
                throw FormatError(firstLine, QStringLiteral("hex data continues past the end"));
            }
            list += lines_[std::size_t(index_)].trimmed();
        }
        value.data = ReadHexBytes(list, firstLine);
    }

    const std::vector<QStringView>& lines_;
    Hive hive_;
    qsizetype index_ = 0;
    std::size_t current_ = 0;
    std::vector<std::unordered_map<std::u32string, std::size_t>> valueIndexes_;
    bool inSection_ = false;
};

// --- Writing ---

/// Appends `text` in quotes, with \\ and \" escaped. Written piece by piece into the one
/// output text: a large hive has hundreds of thousands of values.
void AppendQuoted(QString& out, QStringView text) {
    out += u'"';
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\\' && c != u'"') continue;
        out += text.sliced(start, i - start);
        out += u'\\';
        out += c;
        start = i + 1;
    }
    out += text.sliced(start);
    out += u'"';
}

/// The text of a REG_SZ value when its bytes come back exactly from its quoted form.
std::optional<QString> QuotedFormOf(const QByteArray& data) {
    if (data.size() < 2 || data.size() % 2 != 0 || data.at(data.size() - 1) != 0 ||
        data.at(data.size() - 2) != 0) {
        return std::nullopt;
    }
    QString text = TextFromData(data);
    if (text.size() != data.size() / 2 - 1 || !Writable(text)) return std::nullopt;
    return text;
}

void AppendHex(QString& out, const QString& prefix, const QByteArray& data) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    QString line = prefix;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const bool last = i + 1 == data.size();
        const qsizetype itemSize = last ? 2 : 3;
        if (i > 0 && line.size() + itemSize + 1 > kFoldWidth) {
            out += line;
            out += u'\\';
            out += kLineEnd;
            line = QStringLiteral("  ");
        }
        const auto byte = quint8(data.at(i));
        line += QChar(kDigits[byte >> 4]);
        line += QChar(kDigits[byte & 0xf]);
        if (!last) line += u',';
    }
    out += line;
    out += kLineEnd;
}

void AppendValue(QString& out, const HiveValue& value) {
    if (!Writable(value.name)) {
        throw Exception(
            ErrorKind::Format,
            ToUtf8(QStringLiteral("the value name \"%1\" cannot be stored").arg(value.name)));
    }
    const auto appendName = [&](QString& to) {
        if (value.name.isEmpty()) {
            to += u'@';
        } else {
            AppendQuoted(to, value.name);
        }
    };
    if (value.kind == RegSz) {
        if (const std::optional<QString> text = QuotedFormOf(value.data)) {
            appendName(out);
            out += u'=';
            AppendQuoted(out, *text);
            out += kLineEnd;
            return;
        }
    }
    if (value.kind == RegDword && value.data.size() == 4) {
        const auto number = qFromLittleEndian<quint32>(value.data.constData());
        appendName(out);
        out += QStringLiteral("=dword:%1").arg(number, 8, 16, QLatin1Char('0'));
        out += kLineEnd;
        return;
    }
    // The prefix counts towards the first line's width, so it is built whole first.
    QString prefix;
    appendName(prefix);
    prefix += value.kind == RegBinary ? QStringLiteral("=hex:")
                                      : QStringLiteral("=hex(%1):").arg(value.kind, 0, 16);
    AppendHex(out, prefix, value.data);
}

}  // namespace

bool SameName(QStringView a, QStringView b) {
    // Folding maps code unit to code unit, so names of different lengths never match; the
    // check keeps finding a key in a deep hive from comparing every long path in full.
    if (a.size() != b.size()) return false;
    char16_t previousA = 0;
    char16_t previousB = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t unitA = a.at(i).unicode();
        const char16_t unitB = b.at(i).unicode();
        if (unitA != unitB && FoldUnit(unitA, previousA) != FoldUnit(unitB, previousB)) {
            return false;
        }
        previousA = unitA;
        previousB = unitB;
    }
    return true;
}

std::u32string FoldedName(QStringView name) {
    std::u32string folded(std::size_t(name.size()), U'\0');
    char16_t previous = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        folded[std::size_t(i)] = FoldUnit(unit, previous);
        previous = unit;
    }
    return folded;
}

std::optional<QString> NormalizeKeyPath(const QString& path) {
    QString trimmed = path;
    if (trimmed.startsWith(u'\\')) trimmed.remove(0, 1);
    if (trimmed.endsWith(u'\\')) trimmed.chop(1);
    if (trimmed.isEmpty()) return trimmed;
    // Searched for rather than split: a deep path would otherwise cost a string per level.
    if (trimmed.startsWith(u'\\') || trimmed.endsWith(u'\\') ||
        trimmed.contains(QStringLiteral("\\\\"))) {
        return std::nullopt;
    }
    return trimmed;
}

const HiveValue* HiveKey::FindValue(const QString& name) const {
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

bool HiveKey::DeleteValue(const QString& name) {
    const auto it = std::find_if(values.begin(), values.end(),
                                 [&](const HiveValue& v) { return SameName(v.name, name); });
    if (it == values.end()) return false;
    values.erase(it);
    return true;
}

const HiveKey* Hive::FindKey(const QString& path) const {
    return FindKey(QStringView(path));
}

const HiveKey* Hive::FindKey(QStringView path) const {
    const auto it = index_.find(FoldedName(path));
    return it == index_.end() ? nullptr : &keys_[it->second];
}

HiveKey& Hive::AddKey(QString path) {
    index_.emplace(FoldedName(path), keys_.size());
    return keys_.emplace_back(HiveKey{std::move(path), {}});
}

void Hive::RebuildIndex() {
    index_.clear();
    for (std::size_t i = 0; i < keys_.size(); ++i) index_.emplace(FoldedName(keys_[i].path), i);
}

HiveKey* Hive::FindKey(const QString& path) {
    return const_cast<HiveKey*>(std::as_const(*this).FindKey(path));
}

HiveKey& Hive::CreateKey(const QString& path, bool* created) {
    if (created) *created = false;
    if (path.isEmpty()) {
        if (HiveKey* root = FindKey(path)) return *root;
        if (created) *created = true;
        return AddKey(path);
    }
    // Every key's ancestors exist, so the deepest existing level is looked for from below and
    // every level under it is new: a deep path costs one search per missing level, and the
    // levels are views on the path, not strings of their own.
    const QStringView whole(path);
    qsizetype end = whole.size();
    const HiveKey* found = nullptr;
    while (end > 0 && !(found = FindKey(whole.first(end)))) {
        end = std::max<qsizetype>(whole.first(end).lastIndexOf(u'\\'), 0);
    }
    if (found && end == whole.size()) return const_cast<HiveKey&>(*found);
    // New levels keep the case of the existing ancestor, as the registry does; a found key's
    // path has the length of the level it matched, so the rest of the path lines up after it.
    QString current = found ? found->path : QString();
    HiveKey* key = nullptr;
    for (qsizetype start = found ? end + 1 : 0; start <= whole.size();) {
        qsizetype next = whole.indexOf(u'\\', start);
        if (next < 0) next = whole.size();
        if (start > 0) current += u'\\';
        current += whole.sliced(start, next - start);
        key = &AddKey(current);
        start = next + 1;
    }
    if (created) *created = true;
    return *key;
}

bool Hive::DeleteKey(const QString& path) {
    if (!FindKey(path)) return false;
    std::erase_if(
        keys_, [&](const HiveKey& k) { return SameName(k.path, path) || IsBelow(k.path, path); });
    RebuildIndex();
    return true;
}

QStringList Hive::Subkeys(const QString& path) const {
    QStringList children;
    for (const HiveKey& k : keys_) {
        if (!IsBelow(k.path, path)) continue;
        const QString rest = path.isEmpty() ? k.path : k.path.mid(path.size() + 1);
        if (!rest.contains(u'\\')) children.append(k.path);
    }
    return children;
}

Hive ParseHive(const QByteArray& text, const QString& rootName) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(text);
    if (decoder.hasError()) throw Exception(ErrorKind::Format, "not UTF-8 text");
    // Lines are views on the decoded text: a string of its own per line would cost a large
    // hive an allocation per line. Every use trims them, which also drops a CR before the LF.
    std::vector<QStringView> lines;
    for (qsizetype start = 0;;) {
        const qsizetype end = decoded.indexOf(u'\n', start);
        lines.push_back(
            QStringView(decoded).sliced(start, (end < 0 ? decoded.size() : end) - start));
        if (end < 0) break;
        start = end + 1;
    }
    return Parser(lines, rootName).Run();
}

QByteArray FormatHive(const Hive& hive) {
    QString out = kHeader + kLineEnd + kLineEnd;
    // Room for the whole text at once: a large hive would otherwise be copied as it grows.
    qsizetype estimate = out.size();
    for (const HiveKey& key : hive.keys()) {
        estimate += hive.rootName().size() + key.path.size() + 8;
        for (const HiveValue& value : key.values) {
            estimate += value.name.size() + value.data.size() * 3 + value.data.size() / 25 + 24;
        }
    }
    out.reserve(estimate);
    for (const HiveKey& key : hive.keys()) {
        if (!Writable(key.path)) {
            throw Exception(
                ErrorKind::Format,
                ToUtf8(QStringLiteral("the key name \"%1\" cannot be stored").arg(key.path)));
        }
        out += u'[' + hive.rootName() + (key.path.isEmpty() ? QString() : u'\\' + key.path) + u']' +
               kLineEnd;
        for (const HiveValue& value : key.values) AppendValue(out, value);
        out += kLineEnd;
    }
    return out.toUtf8();
}

QByteArray TextToData(const QString& text) {
    QByteArray data((text.size() + 1) * 2, '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        qToLittleEndian(text.at(i).unicode(), data.data() + 2 * i);
    }
    return data;
}

QString TextFromData(const QByteArray& data) {
    QString text(data.size() / 2, Qt::Uninitialized);
    qsizetype length = 0;
    for (; length < text.size(); ++length) {
        const auto unit = qFromLittleEndian<char16_t>(data.constData() + 2 * length);
        if (unit == 0) break;
        text[length] = QChar(unit);
    }
    text.truncate(length);
    return text;
}

}  // namespace qv::registry
