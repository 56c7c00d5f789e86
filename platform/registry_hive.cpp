/*
 * Converts a registry hive between its text form and a list of keys in memory, and finds, adds and
 * removes keys and values in that list. Text comes in through ParseHive, which splits it into
 * lines for Parser to fill a Hive from, and goes out through FormatHive, which refuses names a
 * line cannot hold. Keys lie flat, each under its full path, so parent and child are told from the
 * path text alone, whatever the case of its letters. Texts are held as UTF-16 data, low byte
 * first, with a closing zero.
 */
#include "platform/registry_hive.h"

#include "platform/error.h"

#include <QStringDecoder>
#include <QStringList>
#include <QtEndian>

#include <algorithm>

namespace qv::registry {
namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kLineEnd = QStringLiteral("\r\n");
// Long hex data is folded the way registry exports fold it, so lines stay readable.
constexpr int kFoldWidth = 80;

Exception FormatError(int line, const QString& reason) {
    return Exception(ErrorKind::Format, QStringLiteral("line %1: %2").arg(line).arg(reason));
}

// An empty ancestor is the root, and every other path lies below it. Otherwise a separator must
// follow the ancestor's length with at least one character behind it: "Software\App" is below
// "Software", while "Software2" and "Software" itself are not.
bool IsBelow(const QString& path, const QString& ancestor) {
    if (ancestor.isEmpty()) return !path.isEmpty();
    return path.size() > ancestor.size() + 1 && path.at(ancestor.size()) == u'\\' &&
           SameName(path.left(ancestor.size()), ancestor);
}

/// True when a name or text can stand in a line of the text form.
bool Writable(const QString& text) {
    // A line break would split the line, and a lone surrogate would be replaced in the UTF-8
    // output, so the name read back would differ.
    return text.isValidUtf16() && !text.contains(u'\r') && !text.contains(u'\n') &&
           !text.contains(QChar(0));
}

const HiveKey* FindKeyIn(const std::vector<HiveKey>& keys, QStringView path) {
    const auto it = std::find_if(keys.begin(), keys.end(),
                                 [&](const HiveKey& k) { return SameName(k.path, path); });
    return it == keys.end() ? nullptr : &*it;
}

// --- Reading ---

/// Reads a quoted text starting at `pos` (on the opening quote); moves `pos` past the closing
/// quote. Only \\ and \" are escapes, as registry exports write them.
QString ReadQuoted(const QString& line, qsizetype& pos, int lineNumber) {
    QString text;
    ++pos;
    while (pos < line.size()) {
        // Plain runs are copied whole; values can be long.
        qsizetype end = pos;
        while (end < line.size() && line.at(end) != u'"' && line.at(end) != u'\\') ++end;
        text += QStringView(line).sliced(pos, end - pos);
        pos = end;
        if (pos >= line.size()) break;
        // The step past the character serves both cases: after the closing quote, pos is where the
        // caller reads on; after a backslash it is on the escaped character, so \" adds a quote
        // instead of ending the text.
        if (line.at(pos++) == u'"') return text;
        if (pos >= line.size() || (line.at(pos) != u'\\' && line.at(pos) != u'"')) {
            throw FormatError(lineNumber, QStringLiteral("unknown escape in a quoted text"));
        }
        text += line.at(pos++);
    }
    throw FormatError(lineNumber, QStringLiteral("quoted text without its closing quote"));
}

bool ReadHexNumber(const QString& digits, std::uint32_t& number) {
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

QByteArray ReadHexBytes(const QString& list, int lineNumber) {
    QByteArray bytes;
    const QString trimmed = list.trimmed();
    // Splitting an empty list would give one empty item, which the loop refuses, so a value
    // without data has to leave here.
    if (trimmed.isEmpty()) return bytes;
    for (const QString& item : trimmed.split(u',')) {
        const QString digits = item.trimmed();
        std::uint32_t byte = 0;
        if (digits.size() != 2 || !ReadHexNumber(digits, byte)) {
            throw FormatError(lineNumber, QStringLiteral("bad byte \"%1\" in hex data").arg(item));
        }
        bytes.append(static_cast<char>(byte));
    }
    return bytes;
}

// Reads the lines once from top to bottom. index_ is the shared cursor: Run moves it line by line,
// ReadHexData moves it on over continuation lines, and LineNumber derives the number for error
// messages from it. A value belongs to the last key line before it, remembered in currentPath_.
// The first bad line throws, so no half-read hive gets out.
class Parser {
  public:
    Parser(const QStringList& lines, const QString& rootName) : lines_(lines), hive_(rootName) {}

    Hive Run() {
        qsizetype first = 0;
        while (first < lines_.size() && lines_.at(first).trimmed().isEmpty()) ++first;
        // An empty file is an empty hive: nothing in it can be lost by writing it again.
        if (first == lines_.size()) return hive_;
        if (lines_.at(first).trimmed() != kHeader) {
            throw FormatError(int(first) + 1,
                              QStringLiteral("the header is not \"%1\"").arg(kHeader));
        }
        for (index_ = first + 1; index_ < lines_.size(); ++index_) {
            const QString line = lines_.at(index_).trimmed();
            // Comments are not kept, so they are gone once the parsed hive is formatted again.
            if (line.isEmpty() || line.startsWith(u';')) continue;
            if (line.startsWith(u'[')) {
                ReadSection(line);
            } else if (line.startsWith(u'"') || line.startsWith(u'@')) {
                ReadValue(line);
            } else {
                throw FormatError(LineNumber(), QStringLiteral("neither a key nor a value"));
            }
        }
        return hive_;
    }

  private:
    int LineNumber() const { return int(index_) + 1; }

    void ReadSection(const QString& line) {
        if (!line.endsWith(u']')) {
            throw FormatError(LineNumber(), QStringLiteral("key name without its closing ]"));
        }
        const QString name = line.mid(1, line.size() - 2);
        if (name.startsWith(u'-')) {
            throw FormatError(LineNumber(),
                              QStringLiteral("a key deletion has no place in a hive"));
        }
        const QString& root = hive_.rootName();
        QString path;
        // The bare root name is the root key, whose path is empty. A longer name needs a backslash
        // right after the root, so one that merely begins with the root's letters is refused.
        if (SameName(name, root)) {
            path.clear();
        } else if (name.size() > root.size() && name.at(root.size()) == u'\\' &&
                   SameName(name.left(root.size()), root)) {
            const auto normal = NormalizeKeyPath(name.mid(root.size() + 1));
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
        // Kept as a path rather than a pointer, because adding keys can move the list's elements.
        // A section that occurs twice reaches the same key again, so its values are merged.
        currentPath_ = hive_.CreateKey(path).path;
        inSection_ = true;
    }

    void ReadValue(const QString& line) {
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
        // The key is there because ReadSection created it. Of two lines with the same name the
        // later one wins, as SetValue replaces.
        hive_.FindKey(currentPath_)->SetValue(std::move(value));
    }

    void ReadData(const QString& line, qsizetype pos, HiveValue& value) {
        const QString rest = line.mid(pos);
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
            // The low byte comes first on any machine: dword:00000102 gives the bytes 02 01 00 00.
            qToLittleEndian(number, value.data.data());
        } else if (rest.startsWith(QStringLiteral("hex"), Qt::CaseInsensitive)) {
            ReadHexData(rest.mid(3), value);
        } else {
            throw FormatError(LineNumber(), QStringLiteral("value data of no known form"));
        }
    }

    void ReadHexData(const QString& afterHex, HiveValue& value) {
        qsizetype colon = 0;
        if (afterHex.startsWith(u':')) {
            value.kind = RegBinary;
            colon = 0;
        } else if (afterHex.startsWith(u'(')) {
            // In "(2):" the closing bracket is at index 2, so the one digit before it gives kind
            // 2. The kind is hexadecimal, so "(b):" is kind 11; empty brackets fail in
            // ReadHexNumber.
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
        QString list = afterHex.mid(colon + 1).trimmed();
        // A trailing backslash continues the byte list on the next line.
        while (list.endsWith(u'\\')) {
            list.chop(1);
            // Moving the cursor here makes Run go on after the last line of the list; otherwise it
            // would refuse the continuation lines as neither key nor value.
            if (++index_ >= lines_.size()) {
                throw FormatError(firstLine, QStringLiteral("hex data continues past the end"));
            }
            list += lines_.at(index_).trimmed();
        }
        value.data = ReadHexBytes(list, firstLine);
    }

    const QStringList& lines_;
    Hive hive_;
    qsizetype index_ = 0;
    QString currentPath_;
    bool inSection_ = false;
};

// --- Writing ---

QString Quoted(QString text) {
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'"', QStringLiteral("\\\""));
    return u'"' + text + u'"';
}

/// True when a REG_SZ value's bytes come back exactly from its quoted form.
bool HasQuotedForm(const QByteArray& data) {
    if (data.size() < 2 || data.size() % 2 != 0 || data.at(data.size() - 1) != 0 ||
        data.at(data.size() - 2) != 0) {
        return false;
    }
    const QString text = TextFromData(data);
    // A zero unit earlier in the data would cut the text short: the units a, 0, b, 0 take 8 bytes,
    // so 3 characters are expected but 1 is read, and the value goes out as hex.
    return text.size() == data.size() / 2 - 1 && Writable(text);
}

void AppendHex(QString& out, const QString& prefix, const QByteArray& data) {
    QString line = prefix;
    for (qsizetype i = 0; i < data.size(); ++i) {
        QString item = QStringLiteral("%1").arg(quint8(data.at(i)), 2, 16, QLatin1Char('0'));
        if (i + 1 < data.size()) item += u',';
        // The extra 1 leaves room for the backslash, so a folded line of bytes stays within 80
        // characters. After a nine-character prefix 23 bytes fit: the line is then 78 long, and 78
        // + 3 + 1 is over the limit. The first byte stays beside the prefix however long that is.
        if (i > 0 && line.size() + item.size() + 1 > kFoldWidth) {
            out += line + u'\\' + kLineEnd;
            line = QStringLiteral("  ");
        }
        line += item;
    }
    out += line + kLineEnd;
}

void AppendValue(QString& out, const HiveValue& value) {
    if (!Writable(value.name)) {
        throw Exception(ErrorKind::Format,
                        QStringLiteral("the value name \"%1\" cannot be stored").arg(value.name));
    }
    const QString name = value.name.isEmpty() ? QStringLiteral("@") : Quoted(value.name);
    if (value.kind == RegSz && HasQuotedForm(value.data)) {
        out += name + u'=' + Quoted(TextFromData(value.data)) + kLineEnd;
    } else if (value.kind == RegDword && value.data.size() == 4) {
        const auto number = qFromLittleEndian<quint32>(value.data.constData());
        out += name + QStringLiteral("=dword:%1").arg(number, 8, 16, QLatin1Char('0')) + kLineEnd;
    } else if (value.kind == RegBinary) {
        AppendHex(out, name + QStringLiteral("=hex:"), value.data);
    } else {
        // This also takes a text or dword whose bytes the shorter forms above cannot hold; its
        // kind stands in the brackets, so kind and bytes both survive.
        AppendHex(out, name + QStringLiteral("=hex(%1):").arg(value.kind, 0, 16), value.data);
    }
}

}  // namespace

bool SameName(QStringView a, QStringView b) {
    // Case folding maps code unit to code unit, so names of different lengths never match; the
    // check keeps finding a key in a deep hive from comparing every long path in full.
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// Drops one leading and one trailing separator, then refuses empty parts: "\A\B\" gives "A\B",
// "A\\B" gives nullopt. An empty result is the root's path, so a caller that needs a key below it
// must check.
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
    // The value keeps its place and the earlier spelling of its name; kind and data alone change.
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
    return FindKeyIn(keys_, path);
}

HiveKey* Hive::FindKey(const QString& path) {
    return const_cast<HiveKey*>(std::as_const(*this).FindKey(path));
}

// Expects a normalized path, as an empty part would become a level of its own. `created` may be
// null. The reference holds until the list of keys changes, since adding or deleting can move its
// elements.
HiveKey& Hive::CreateKey(const QString& path, bool* created) {
    if (created) *created = false;
    if (path.isEmpty()) {
        if (HiveKey* root = FindKey(path)) return *root;
        if (created) *created = true;
        return keys_.emplace_back(HiveKey{path, {}});
    }
    // Every key's ancestors exist, so the deepest existing level is looked for from below and
    // every level under it is new: a deep path costs one search per missing level, and the
    // levels are views on the path, not strings of their own.
    const QStringView whole(path);
    qsizetype end = whole.size();
    const HiveKey* found = nullptr;
    while (end > 0 && !(found = FindKeyIn(keys_, whole.first(end)))) {
        end = std::max<qsizetype>(whole.first(end).lastIndexOf(u'\\'), 0);
    }
    if (found && end == whole.size()) return const_cast<HiveKey&>(*found);
    // New levels keep the case of the existing ancestor, as the registry does; a found key's
    // path has the length of the level it matched, so the rest of the path lines up after it.
    QString current = found ? found->path : QString();
    HiveKey* key = nullptr;
    // With "software" present, "Software\A\B" is matched at end 8, so start is 9: the loop adds
    // "software\A", then "software\A\B", and stops when start is 13, past the length of 12. found
    // must not be used once a key is added, as the one it points to may have moved.
    for (qsizetype start = found ? end + 1 : 0; start <= whole.size();) {
        qsizetype next = whole.indexOf(u'\\', start);
        if (next < 0) next = whole.size();
        if (start > 0) current += u'\\';
        current += whole.sliced(start, next - start);
        key = &keys_.emplace_back(HiveKey{current, {}});
        start = next + 1;
    }
    if (created) *created = true;
    return *key;
}

bool Hive::DeleteKey(const QString& path) {
    if (!FindKey(path)) return false;
    // Subkeys go with the key; left behind, they would lack the ancestor that the search in
    // CreateKey counts on.
    std::erase_if(
        keys_, [&](const HiveKey& k) { return SameName(k.path, path) || IsBelow(k.path, path); });
    return true;
}

QStringList Hive::Subkeys(const QString& path) const {
    QStringList children;
    for (const HiveKey& k : keys_) {
        if (!IsBelow(k.path, path)) continue;
        // Cuts off the parent and its separator; a rest without a further separator is a direct
        // child. Below "A", "A\B" leaves "B" and counts, "A\B\C" leaves "B\C" and does not. The
        // result holds full paths, not last names.
        const QString rest = path.isEmpty() ? k.path : k.path.mid(path.size() + 1);
        if (!rest.contains(u'\\')) children.append(k.path);
    }
    return children;
}

Hive ParseHive(const QByteArray& text, const QString& rootName) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(text);
    if (decoder.hasError()) throw Exception(ErrorKind::Format, QStringLiteral("not UTF-8 text"));
    QStringList lines = decoded.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r')) line.chop(1);
    }
    return Parser(lines, rootName).Run();
}

// Throws for a key or value name that is not Writable, and the text is handed out only when
// complete, so a caller never gets part of a hive.
QByteArray FormatHive(const Hive& hive) {
    QString out = kHeader + kLineEnd + kLineEnd;
    for (const HiveKey& key : hive.keys()) {
        if (!Writable(key.path)) {
            throw Exception(ErrorKind::Format,
                            QStringLiteral("the key name \"%1\" cannot be stored").arg(key.path));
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
    // Sized for the longest case, then cut to the units read, so the uninitialized rest is never
    // seen. Reading ends at the first zero unit or the end of the data, and an odd last byte is
    // left out.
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
