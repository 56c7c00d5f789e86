#include "platform/resources.h"

#include "platform/error.h"

#include <QDir>
#include <QFile>
#include <QResource>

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

std::optional<QByteArrayView> View(const QString& type, const QString& name) {
    const auto path = Path(type, name);
    if (!path) return std::nullopt;
    const QResource resource(*path);
    if (resource.compressionAlgorithm() != QResource::NoCompression) return std::nullopt;
    return QByteArrayView(resource.data(), qsizetype(resource.size()));
}

void SaveToFile(const QString& type, const QString& name, const QString& fileName) {
    const std::optional<QByteArray> content = Find(type, name);
    if (!content) {
        throw Exception(ErrorKind::Resource, QStringLiteral("Resource %1 not found").arg(name));
    }
    const QString shownName = QDir::toNativeSeparators(QDir::current().absoluteFilePath(fileName));
    QFile file(fileName);
    // Unbuffered, so that a refused write shows here and not in a close nobody checks.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        throw Exception(
            ErrorKind::Os,
            QStringLiteral("Cannot create file \"%1\". %2").arg(shownName, file.errorString()));
    }
    if (file.write(*content) != content->size()) {
        const QString reason = file.errorString();
        file.close();
        // Later runs judge the file by its presence alone: a stump must not stay behind.
        QFile::remove(fileName);
        throw Exception(ErrorKind::Os,
                        QStringLiteral("Cannot write file \"%1\". %2").arg(shownName, reason));
    }
}

}  // namespace qv::resources
