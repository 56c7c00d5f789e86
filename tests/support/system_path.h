#pragma once
// Paths of the tests' Qt fixtures in the system's bytes, as the file ports take them.

#include <QFile>
#include <QString>

#include <string>

namespace qv::test {

inline std::string SystemPath(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace qv::test
