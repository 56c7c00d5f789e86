#include "platform/resources.h"

#include "platform/error.h"
#include "platform/linux/qt_resource_path.h"
#include "platform/linux/qt_text.h"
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

std::optional<QString> Path(const QString& type, const QString& name) {
    const QString folder = TypeFolder(type);
    if (folder.isEmpty()) return std::nullopt;
    for (const QString& entry : QDir(folder).entryList(QDir::Files)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return QDir(folder).filePath(entry);
    }
    return std::nullopt;
}

std::vector<std::string> Names(const std::string& type) {
    const QString folder = TypeFolder(ToQString(type));
    if (folder.isEmpty()) return {};
    std::vector<std::string> names;
    for (const QString& entry : QDir(folder).entryList(QDir::Files)) names.push_back(ToUtf8(entry));
    return names;
}

std::optional<std::string> Find(const std::string& type, const std::string& name) {
    const auto path = Path(ToQString(type), ToQString(name));
    if (!path) return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::optional<std::string_view> View(const std::string& type, const std::string& name) {
    const auto path = Path(ToQString(type), ToQString(name));
    if (!path) return std::nullopt;
    const QResource resource(*path);
    if (resource.compressionAlgorithm() != QResource::NoCompression) return std::nullopt;
    // The data lies in the program's image: it outlives the QResource that points at it.
    return std::string_view(reinterpret_cast<const char*>(resource.data()),
                            static_cast<std::size_t>(resource.size()));
}

void SaveToFile(const std::string& type, const std::string& name, const std::string& fileName) {
    const std::optional<std::string> content = Find(type, name);
    if (!content) throw Exception(ErrorKind::Resource, "Resource " + name + " not found");
    // A failed write must leave no stump: later runs judge the file by its presence alone.
    ReplacingFile file(fileName);
    file.Write(content->data(), content->size());
    file.Commit();
}

}  // namespace qv::resources
