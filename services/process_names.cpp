#include "services/process_names.h"

#include "services/ascii_case.h"

#include <QFile>
#include <QStringView>

#include <algorithm>
#include <string_view>

namespace qv::process {

namespace {

std::u16string_view View(QStringView text) {
    return {text.utf16(), std::size_t(text.size())};
}

bool EqualIgnoringAsciiCase(const QString& a, const QString& b) {
    return ascii::EqualIgnoringCase(View(a), View(b));
}

}  // namespace

QString UpperAscii(const QString& text) {
    QString upper = text;
    for (QChar& c : upper) c = QChar(ascii::Upper(c.unicode()));
    return upper;
}

QString FileNamePart(const QString& name) {
    const qsizetype cut = std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u':'));
    return cut < 0 ? name : name.mid(cut + 1);
}

bool IsSameExecutable(const QString& exeName, const QString& wanted) {
    return !wanted.isEmpty() && EqualIgnoringAsciiCase(exeName, wanted);
}

bool IsKillMatch(const QString& exeName, const QString& wanted) {
    return EqualIgnoringAsciiCase(FileNamePart(exeName), wanted) ||
           EqualIgnoringAsciiCase(exeName, wanted);
}

bool IsOurs(const ProcessOrigin& origin, const OwnPlace& own, const QString& wanted) {
    if (!origin.realUid || *origin.realUid != own.uid || !own.folder || own.folder->empty()) {
        return false;
    }
    std::string prefix = *own.folder;
    if (!prefix.ends_with('/')) prefix += '/';
    const std::string& file = origin.executable;
    if (!file.starts_with(prefix)) return false;
    const std::string_view name = std::string_view(file).substr(prefix.size());
    if (name.empty() || name.find('/') != std::string_view::npos) return false;
    return IsSameExecutable(QFile::decodeName(QByteArray(name.data(), qsizetype(name.size()))),
                            wanted);
}

}  // namespace qv::process
