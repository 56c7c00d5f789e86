#pragma once
// The one crossing between the program's UTF-8 text and Qt's strings, used only where a value
// meets Qt (the window, dialogs, Qt-backed facilities).

#include <QString>

#include <string>
#include <string_view>

namespace qv {

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace qv
