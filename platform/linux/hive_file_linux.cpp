#include "platform/hive_file.h"

#include "platform/error.h"
#include "platform/qt_text.h"
#include "platform/unique_fd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace qv::registry {
namespace {

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

QString TempPrefix(const QString& path) {
    return QFileInfo(path).fileName() + ".tmp-";
}

/// The whole file, or nullopt when it (or its folder) does not exist.
std::optional<QByteArray> ReadWholeFile(const QString& path) {
    UniqueFd fd(::open(Native(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return std::nullopt;
        throw OsError(errno, ToUtf8(QStringLiteral("cannot open %1").arg(path)));
    }
    QByteArray content;
    // Sized at once: a large hive would otherwise be copied again and again as it grows.
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode)) content.reserve(info.st_size);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw OsError(errno, ToUtf8(QStringLiteral("cannot read %1").arg(path)));
        }
        content.append(buffer, n);
    }
    return content;
}

/// Who a file written by this process must belong to.
struct Ownership {
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

/// The owner of the folder that holds `path`, with `mode` for a new file in it; nullopt unless
/// root is writing into the folder of another user.
std::optional<Ownership> FolderOwnership(const QString& path, mode_t mode) {
    struct stat info {};
    if (::geteuid() != 0 || ::stat(Native(QFileInfo(path).path()).constData(), &info) != 0 ||
        info.st_uid == 0) {
        return std::nullopt;
    }
    return Ownership{info.st_uid, info.st_gid, mode};
}

/// The owner a file written at `path` must keep: when root (an elevated restart) writes the
/// settings of another user, they stay that user's, or the user's own runs could no longer
/// read them. Taken from the file being replaced, or, for a new file, from its folder.
/// Nullopt when the file may simply be the writer's.
std::optional<Ownership> OwnershipToKeep(const QString& path, mode_t newFileMode) {
    if (::geteuid() != 0) return std::nullopt;
    struct stat info {};
    // The entry itself: a link in the folder says nothing about whose the settings are.
    if (::lstat(Native(path).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
        if (info.st_uid == 0) return std::nullopt;
        return Ownership{info.st_uid, info.st_gid, mode_t(info.st_mode & 07777)};
    }
    return FolderOwnership(path, newFileMode);
}

void ApplyOwnership(int fd, const Ownership& owner, const QString& path) {
    // The owner first: a change of owner clears set-id bits that the mode may then restore.
    if (::fchown(fd, owner.uid, owner.gid) != 0 || ::fchmod(fd, owner.mode) != 0) {
        throw OsError(errno, ToUtf8(QStringLiteral("cannot hand %1 to its owner").arg(path)));
    }
}

void MakeFolder(const QString& folder) {
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    QString current;
    for (const QString& part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        const QString parent = current.isEmpty() ? QStringLiteral("/") : current;
        current += u'/' + part;
        if (::mkdir(Native(current).constData(), 0700) != 0) {
            if (errno == EEXIST) continue;
            throw OsError(errno,
                          ToUtf8(QStringLiteral("cannot create the folder %1").arg(current)));
        }
        // A folder that root makes in another user's configuration is that user's.
        struct stat info {};
        if (::geteuid() == 0 && ::stat(Native(parent).constData(), &info) == 0 &&
            info.st_uid != 0 &&
            ::chown(Native(current).constData(), info.st_uid, info.st_gid) != 0) {
            throw OsError(errno,
                          ToUtf8(QStringLiteral("cannot hand %1 to its owner").arg(current)));
        }
    }
}

UniqueFd LockHive(const QString& path, std::chrono::milliseconds wait) {
    const QString lockPath = path + QStringLiteral(".lock");
    // The lock lives in its own file: the hive file itself is replaced by every write, and a
    // lock on a replaced file would guard nothing.
    // Never through a link: root would otherwise open, and hand over, whatever it points at.
    UniqueFd fd(
        ::open(Native(lockPath).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) throw OsError(errno, ToUtf8(QStringLiteral("cannot open %1").arg(lockPath)));
    // A lock file that root has just made (or made before) in another user's settings folder
    // is handed to that user, whose own runs must be able to open it; a file with other names
    // elsewhere is left as it is.
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && info.st_uid == 0 && S_ISREG(info.st_mode) &&
        info.st_nlink == 1) {
        if (const auto owner = FolderOwnership(lockPath, mode_t(info.st_mode & 07777))) {
            ApplyOwnership(fd.get(), *owner, lockPath);
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Polled rather than waited for: a blocking flock cannot be given a deadline.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            throw OsError(errno, ToUtf8(QStringLiteral("cannot lock %1").arg(lockPath)));
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            throw OsError(
                EWOULDBLOCK,
                ToUtf8(QStringLiteral("%1 stayed locked by another program").arg(lockPath)));
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(10), deadline - now));
    }
    return fd;
}

/// Temporary files left by writers that were killed mid-write; only a lock holder may call.
void RemoveStaleTempFiles(const QString& path) {
    const QFileInfo info(path);
    const QStringList stale =
        info.dir().entryList({TempPrefix(path) + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : stale) ::unlink(Native(info.dir().filePath(name)).constData());
}

void WriteAll(int fd, const QByteArray& bytes, const QString& path) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw OsError(errno, ToUtf8(QStringLiteral("cannot write %1").arg(path)));
        }
        done += n;
    }
}

void ReplaceAtomically(const QString& path, const QByteArray& bytes) {
    const std::optional<Ownership> owner = OwnershipToKeep(path, 0600);
    QByteArray tempName = Native(QFileInfo(path).dir().filePath(TempPrefix(path) + "XXXXXX"));
    UniqueFd fd(::mkostemp(tempName.data(), O_CLOEXEC));
    if (!fd)
        throw OsError(errno, ToUtf8(QStringLiteral("cannot create a file beside %1").arg(path)));
    try {
        if (owner) ApplyOwnership(fd.get(), *owner, path);
        WriteAll(fd.get(), bytes, path);
        if (::fsync(fd.get()) != 0)
            throw OsError(errno, ToUtf8(QStringLiteral("cannot flush %1").arg(path)));
        // fsync has already reported any write-back failure; close has nothing left to say.
        fd.reset();
        if (::rename(tempName.constData(), Native(path).constData()) != 0) {
            throw OsError(errno, ToUtf8(QStringLiteral("cannot replace %1").arg(path)));
        }
    } catch (...) {
        ::unlink(tempName.constData());
        throw;
    }
    // Make the rename itself durable; the new content is already in place either way.
    UniqueFd folder(
        ::open(Native(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
}

// Renames `from` to `to` unless `to` exists; false when it does.
bool RenameWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link refuses to replace as well.
    if (::link(from.constData(), to.constData()) != 0) return false;
    ::unlink(from.constData());
    return true;
}

}  // namespace

Hive LoadHive(const QString& path, const QString& rootName) {
    const std::optional<QByteArray> content = ReadWholeFile(path);
    if (!content) return Hive(rootName);
    try {
        return ParseHive(*content, rootName);
    } catch (const Exception& e) {
        throw Exception(e.kind(), ToUtf8(path) + ": " + e.message());
    }
}

void UpdateHive(const QString& path, const QString& rootName,
                const std::function<bool(Hive&)>& change, std::chrono::milliseconds lockWait) {
    MakeFolder(QFileInfo(path).path());
    const UniqueFd lock = LockHive(path, lockWait);
    Hive hive = LoadHive(path, rootName);
    if (!change(hive)) return;
    const QByteArray text = FormatHive(hive);
    RemoveStaleTempFiles(path);
    ReplaceAtomically(path, text);
}

std::optional<QString> SetAsideDamagedHive(const QString& path, const QString& rootName,
                                           const QDateTime& nowUtc,
                                           std::chrono::milliseconds lockWait) {
    const UniqueFd lock = LockHive(path, lockWait);
    // Checked again under the lock: someone may have set it aside and written a fresh hive.
    const std::optional<QByteArray> content = ReadWholeFile(path);
    if (!content) return std::nullopt;
    try {
        ParseHive(*content, rootName);
        return std::nullopt;
    } catch (const Exception&) {
    }
    const QString stem = path + QStringLiteral(".damaged-") +
                         nowUtc.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const QString target = attempt == 1 ? stem : stem + QStringLiteral("-%1").arg(attempt);
        if (RenameWithoutReplacing(Native(path), Native(target))) return target;
        if (errno != EEXIST) {
            throw OsError(errno, ToUtf8(QStringLiteral("cannot set %1 aside").arg(path)));
        }
    }
    throw OsError(EEXIST, ToUtf8(QStringLiteral("cannot set %1 aside").arg(path)));
}

}  // namespace qv::registry
