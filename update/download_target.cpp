#include "update/download_target.h"

#include "platform/error.h"
#include "platform/file_mode.h"
#include "platform/qt_text.h"
#include "platform/writeback.h"

#include <QDir>
#include <QFileInfo>

namespace qv {
namespace {

// The file is synced before it replaces the destination. Handing finished stretches to the
// disk while the transfer goes on keeps that sync short instead of a long wait at the end.
constexpr qint64 kWritebackStep = 8 * 1024 * 1024;

Exception CannotCreate(const QString& path, const QString& reason) {
    return Exception(ErrorKind::Os, ToUtf8(QStringLiteral("Cannot create file \"%1\". %2")
                                               .arg(QDir::toNativeSeparators(path), reason)));
}

// The temporary file could be made beside a folder or a read-only file, and the rename would
// then fail only after the whole transfer: refuse before any byte is requested. A link of the
// name is neither followed nor refused: it is replaced like a file.
QString CheckedPath(const QString& destination) {
    const QString path = QDir::current().absoluteFilePath(destination);
    switch (KindOfEntry(path)) {
        case EntryKind::Other:
            throw CannotCreate(path, QStringLiteral("A folder or other non-file has that name."));
        case EntryKind::File:
            if (!QFileInfo(path).isWritable()) {
                throw CannotCreate(path, QStringLiteral("Permission denied."));
            }
            break;
        case EntryKind::None:
        case EntryKind::Link:
            break;
    }
    return path;
}

}  // namespace

DownloadTarget::DownloadTarget(const QString& destination, const DownloadExpectation& expected)
    : path_(CheckedPath(destination)), file_(path_), expected_(expected) {
    if (expected_.sha256) digest_.emplace();
}

void DownloadTarget::Write(const char* data, std::size_t size) {
    const auto length = static_cast<qint64>(size);
    // A body longer than the listing says can only be wrong, however long it would go on.
    const std::optional<std::int64_t> most = expected_.size ? expected_.size : expected_.sizeLimit;
    if (most && length > *most - written_) {
        throw Exception(
            ErrorKind::Transfer,
            ToUtf8(QStringLiteral("The server sent more than the expected %1 bytes for \"%2\"; "
                                  "the download was stopped.")
                       .arg(*most)
                       .arg(QDir::toNativeSeparators(path_))));
    }
    file_.Write(data, size);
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
    // Nothing that fails from here on may cost the old file; the temporary file goes whenever
    // it is not put in place.
    try {
        if (!Matches()) {
            file_.Discard();
            return false;
        }
        // The temporary file was made with the mode of the file it replaces, or as a plain
        // data file when there was none.
        if (expected_.program && !file_.replacesFile()) SetNewProgramMode(file_.handle());
        file_.Commit();
        return true;
    } catch (const Exception&) {
        file_.Discard();
        return false;
    }
}

}  // namespace qv
