#pragma once
// Lets GoogleTest show Qt texts as text in failure messages instead of raw bytes.

#include <QByteArray>
#include <QString>

#include <ostream>

/// Prints a QString as quoted UTF-8.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toUtf8().constData() << '"';
}

/// Prints a QByteArray as quoted bytes, with NULs made visible.
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    QByteArray shown = bytes;
    shown.replace('\0', "\\0");
    *out << '"' << shown.constData() << '"';
}
