/*
 * Writes new content to a temporary file and puts it under the wanted name in one rename. The
 * constructor creates the file, Write appends to it, and Commit syncs, closes and renames. The
 * descriptor and the temporary name are the shared state: the name is set while there is a file to
 * remove, and Discard, which the destructor also runs, clears both.
 */
#include "platform/replacing_file.h"

#include "platform/error.h"
#include "platform/qt_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace qv {
namespace {

QByteArray Encoded(const QString& path) {
    return QFile::encodeName(path);
}

// The wording the user is shown: "Cannot create file "PATH". System text".
Exception Failure(const char* what, const QString& shownPath, int err) {
    return Exception(ErrorKind::Os, ToUtf8(QStringLiteral("%1 \"%2\". %3")
                                               .arg(QLatin1String(what), shownPath,
                                                    QString::fromLocal8Bit(std::strerror(err)))));
}

// A name in the same folder, so the rename stays within one file system.
QString TemporaryNameFor(const QString& path) {
    const QFileInfo info(path);
    // A 64-bit number takes at most 13 digits in base 36, so padding gives every suffix the same
    // length.
    const QString suffix =
        QString::number(QRandomGenerator::global()->generate64(), 36).rightJustified(13, u'0');
    return info.dir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".") +
                               suffix + QStringLiteral(".part"));
}

}  // namespace

EntryKind KindOfEntry(const QString& path) {
    struct stat status {};
    if (::lstat(Encoded(path).constData(), &status) != 0) return EntryKind::None;
    if (S_ISREG(status.st_mode)) return EntryKind::File;
    if (S_ISLNK(status.st_mode)) return EntryKind::Link;
    return EntryKind::Other;
}

ReplacingFile::ReplacingFile(const QString& path)
    : path_(path), shownPath_(QDir::toNativeSeparators(QDir::current().absoluteFilePath(path))) {
    struct stat replaced {};
    replacesFile_ = ::lstat(Encoded(path).constData(), &replaced) == 0 && S_ISREG(replaced.st_mode);
    // O_EXCL never opens what is there, a link included; a name taken by chance is drawn again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate = TemporaryNameFor(path);
        UniqueFd fd(::open(Encoded(candidate).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd) {
            if (errno == EEXIST) continue;
            throw Failure("Cannot create file", shownPath_, errno);
        }
        temporary_ = candidate;
        fd_ = std::move(fd);
        break;
    }
    if (!fd_) throw Failure("Cannot create file", shownPath_, EEXIST);
    // The mode given to open is cut by the umask: under 022, 0666 becomes 0644. Setting it
    // afterwards restores a replaced file's 0664 exactly.
    if (replacesFile_ && ::fchmod(fd_.get(), replaced.st_mode & 07777) != 0) {
        const int err = errno;
        // A constructor that throws gets no destructor call, so the temporary file must be removed
        // here. The error is saved first because close and unlink may change errno.
        Discard();
        throw Failure("Cannot create file", shownPath_, err);
    }
}

ReplacingFile::~ReplacingFile() {
    Discard();
}

void ReplacingFile::Write(const char* data, std::size_t size) {
    while (size > 0) {
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t written = ::write(fd_.get(), data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            throw Failure("Cannot write file", shownPath_, errno);
        }
        if (written == 0) throw Failure("Cannot write file", shownPath_, ENOSPC);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void ReplacingFile::Commit() {
    // No temporary name means an earlier Commit or Discard has ended this object's work.
    if (!temporary_) throw Failure("Cannot write file", shownPath_, EBADF);
    // Synced before the rename, so a power cut cannot leave half a file under the name.
    if (::fsync(fd_.get()) != 0) {
        const int err = errno;
        Discard();
        throw Failure("Cannot write file", shownPath_, err);
    }
    fd_.reset();
    if (::rename(Encoded(*temporary_).constData(), Encoded(path_).constData()) != 0) {
        const int err = errno;
        Discard();
        throw Failure("Cannot create file", shownPath_, err);
    }
    // Forgetting the name tells the destructor's Discard that nothing is left to unlink.
    temporary_.reset();
}

void ReplacingFile::Discard() {
    fd_.reset();
    // The name is cleared as it is taken, so a second Discard does nothing.
    if (temporary_) ::unlink(Encoded(*std::exchange(temporary_, std::nullopt)).constData());
}

}  // namespace qv
