#include "update/download_target.h"

#include "platform/error.h"
#include "platform/file_mode.h"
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

DownloadTarget::DownloadTarget(const QString& destination, const DownloadExpectation& expected)
    : path_(QDir::current().absoluteFilePath(destination)), file_(path_), expected_(expected) {
    const QFileInfo existing(path_);
    replacesFile_ = existing.exists();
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
    if (expected_.sha256) digest_.emplace();
}

void DownloadTarget::Write(const char* data, std::size_t size) {
    const auto length = static_cast<qint64>(size);
    if (file_.write(data, length) != length) {
        throw Exception(ErrorKind::Os,
                        QStringLiteral("Cannot write file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(path_), file_.errorString()));
    }
    if (digest_) digest_->Update(data, size);
    written_ += length;
    if (written_ - writebackFrom_ >= kWritebackStep) {
        StartWriteback(file_.handle(), writebackFrom_, written_ - writebackFrom_);
        writebackFrom_ = written_;
    }
}

bool DownloadTarget::Matches() {
    if (expected_.size && *expected_.size != written_) return false;
    return !digest_ || digest_->Finish() == *expected_.sha256;
}

bool DownloadTarget::Commit() {
    // Nothing that fails from here on may cost the old file; QSaveFile drops its temporary
    // file when it is not committed or its commit fails.
    try {
        if (!Matches()) {
            file_.cancelWriting();
            return false;
        }
        // The temporary file was made with the mode of the file it replaces, or as a plain
        // data file when there was none.
        if (expected_.program && !replacesFile_) SetNewProgramMode(file_.handle());
    } catch (const Exception&) {
        file_.cancelWriting();
        return false;
    }
    return file_.commit();
}

}  // namespace qv
