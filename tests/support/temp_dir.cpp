/*
 * Gives tests a temporary folder to fill with files, a scoped change of the process's current
 * folder and a way to read a file back; a folder or file that cannot be set up throws
 * std::runtime_error.
 */
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace qv::test {

TempDir::TempDir() {
    if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
}

QString TempDir::write(const QString& name, const QByteArray& content, bool executable) const {
    const QString path = file(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(content) != content.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    if (executable) {
        out.setPermissions(out.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    }
    return path;
}

// The old folder is saved before the change, so the destructor can return to it; nested objects
// must end in reverse order.
WorkingFolder::WorkingFolder(const QString& path) : previous_(QDir::currentPath()) {
    if (!QDir::setCurrent(path)) throw std::runtime_error("cannot enter " + path.toStdString());
}

WorkingFolder::~WorkingFolder() {
    QDir::setCurrent(previous_);
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray ReadFile(const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

}  // namespace qv::test
