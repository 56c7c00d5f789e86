// The version label's text: the file version from the version record, shortened.

#include "launch/qvlauncherhelper.h"
#include "platform/version_record.h"

QString GetVersionInfoString() {
    // The query runs on a private copy, never on the resource's own bytes.
    const QByteArray copy = qv::version::LoadVersionResource();
    const auto fixed = qv::version::QueryFixedFileInfo(copy);
    if (!fixed) return {};
    return QStringLiteral("%1.%2.%3.%4")
        .arg(fixed->fileVersionMS >> 16)
        .arg(fixed->fileVersionMS & 0xFFFF)
        .arg(fixed->fileVersionLS >> 16)
        .arg(fixed->fileVersionLS & 0xFFFF);
}

TStringArray SplitText(const QString& delimiter, const QString& text, int limit) {
    TStringArray pieces;
    // Walks the text by position: cutting off the rest each time would copy it once per piece.
    qsizetype from = 0;
    while (from < text.size()) {
        const int n = static_cast<int>(pieces.size()) + 1;
        const qsizetype at = delimiter.isEmpty() ? -1 : text.indexOf(delimiter, from);
        if (at >= 0 && (n < limit || limit == 0)) {
            pieces.append(text.mid(from, at - from));
            from = at + delimiter.size();
        } else {
            pieces.append(text.mid(from));
            from = text.size();
        }
    }
    return pieces;
}

QString ShortVersion(const QString& version) {
    if (version.isEmpty()) return version;
    const TStringArray parts = SplitText(QStringLiteral("."), version, 0);
    if (parts.size() != 4) return version;
    return parts[0] + u'.' + parts[1] + u'.' + parts[2];
}
