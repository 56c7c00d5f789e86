#include "update/download_target.h"

#include "platform/error.h"
#include "platform/writeback.h"

#include <QDir>
#include <QFileInfo>

namespace qv {
namespace {

// The file is synced before it replaces the destination. Handing finished stretches to the
// disk while the transfer goes on keeps that sync short instead of a long wait at the end.
constexpr qint64 kWritebackStep = 8 * 1024 * 1024;

Exception CannotCreate(const QString& path, const QString& reason) {
    return Exception(ErrorKind::Os, QStringLiteral("Cannot create file \"%1\". %2")
                                        .arg(QDir::toNativeSeparators(path), reason));
}

}  // namespace

DownloadTarget::DownloadTarget(const QString& destination)
    : path_(QDir::current().absoluteFilePath(destination)), file_(path_) {
    const QFileInfo existing(path_);
    // The temporary file could be made beside a folder or a read-only file, and the rename
    // would then fail only after the whole transfer: refuse before any byte is requested.
    if (existing.exists() && !existing.isFile()) {
        throw CannotCreate(path_, QStringLiteral("A folder or other non-file has that name."));
    }
    if (existing.exists() && !existing.isWritable()) {
        throw CannotCreate(path_, QStringLiteral("Permission denied."));
    }
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        throw CannotCreate(path_, file_.errorString());
    }
}

void DownloadTarget::Write(const char* data, std::size_t size) {
    const auto length = static_cast<qint64>(size);
    if (file_.write(data, length) != length) {
        throw Exception(ErrorKind::Os,
                        QStringLiteral("Cannot write file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(path_), file_.errorString()));
    }
    written_ += length;
    if (written_ - writebackFrom_ >= kWritebackStep) {
        StartWriteback(file_.handle(), writebackFrom_, written_ - writebackFrom_);
        writebackFrom_ = written_;
    }
}

void DownloadTarget::Commit() {
    if (!file_.commit()) throw CannotCreate(path_, file_.errorString());
}

}  // namespace qv
