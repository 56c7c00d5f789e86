#include "platform/resources.h"

#include <QDir>
#include <QFile>

namespace qv::resources {
namespace {

QString TypeFolder(const QString& type) {
    // The folders themselves are matched case-insensitively as well.
    const QDir root(QStringLiteral(":/qv"));
    for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.compare(type, Qt::CaseInsensitive) == 0) return root.filePath(entry);
    }
    return {};
}

}  // namespace

QStringList Names(const QString& type) {
    const QString folder = TypeFolder(type);
    if (folder.isEmpty()) return {};
    return QDir(folder).entryList(QDir::Files);
}

std::optional<QString> Path(const QString& type, const QString& name) {
    const QString folder = TypeFolder(type);
    if (folder.isEmpty()) return std::nullopt;
    for (const QString& entry : QDir(folder).entryList(QDir::Files)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return QDir(folder).filePath(entry);
    }
    return std::nullopt;
}

std::optional<QByteArray> Find(const QString& type, const QString& name) {
    const auto path = Path(type, name);
    if (!path) return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

}  // namespace qv::resources
