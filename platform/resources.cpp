#include "platform/resources.h"

#include "platform/error.h"
#include "platform/qt_text.h"
#include "platform/replacing_file.h"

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
        throw Exception(ErrorKind::Resource,
                        ToUtf8(QStringLiteral("Resource %1 not found").arg(name)));
    }
    // Written beside the name and renamed over it: a link of that name, dangling or not, is
    // replaced itself and its target never created or written. A write that fails leaves no
    // stump, which later runs, judging the file by its presence alone, would keep.
    ReplacingFile file(fileName);
    file.Write(content->constData(), static_cast<std::size_t>(content->size()));
    file.Commit();
}

}  // namespace qv::resources
