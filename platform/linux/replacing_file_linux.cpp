#include "platform/replacing_file.h"

#include "platform/error.h"
#include "platform/file_paths.h"
#include "platform/linux/qt_text.h"
#include "platform/linux/unique_fd.h"
#include "platform/temporary_name.h"

#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace qv {
namespace {

// The wording the user is shown: "Cannot create file "PATH". System text".
Exception Failure(const char* what, const std::string& shownPath, int err) {
    // The three-argument arg() substitutes in a single pass, so a "%1" or "%3" inside the path is
    // left as it is.
    return Exception(ErrorKind::Os, ToUtf8(QStringLiteral("%1 \"%2\". %3")
                                               .arg(QLatin1String(what), ToQString(shownPath),
                                                    QString::fromLocal8Bit(std::strerror(err)))));
}

std::string TemporaryNameFor(const std::string& path) {
    return file_paths::TemporaryNameFor(path, "/");
}

}  // namespace

EntryKind KindOfEntry(const std::string& path) {
    struct stat status {};
    // lstat reports a link itself, not its target; any lstat failure counts as None.
    if (::lstat(path.c_str(), &status) != 0) return EntryKind::None;
    if (S_ISREG(status.st_mode)) return EntryKind::File;
    if (S_ISLNK(status.st_mode)) return EntryKind::Link;
    return EntryKind::Other;
}

struct ReplacingFile::State {
    std::string path;
    std::string shownPath;  // absolute and native, as UTF-8 for messages
    // Set exactly while a temporary awaits rename or removal; Commit and Discard both rely on
    // this.
    std::optional<std::string> temporary;
    UniqueFd fd;
    bool replacesFile = false;
};

ReplacingFile::ReplacingFile(const std::string& path) : state_(std::make_unique<State>()) {
    state_->path = path;
    state_->shownPath = file_paths::NativeForm(file_paths::AbsolutePath(path));
    struct stat replaced {};
    state_->replacesFile = ::lstat(path.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
    // O_EXCL never opens what is there, a link included; a name taken by chance is drawn again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string candidate = TemporaryNameFor(path);
        UniqueFd fd(
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd) {
            if (errno == EEXIST) continue;
            throw Failure("Cannot create file", state_->shownPath, errno);
        }
        state_->temporary = candidate;
        state_->fd = std::move(fd);
        break;
    }
    if (!state_->fd) throw Failure("Cannot create file", state_->shownPath, EEXIST);
    // open() filtered 0666 through the umask; fchmod does not, so the replaced file's permission
    // bits carry over exactly.
    if (state_->replacesFile && ::fchmod(state_->fd.get(), replaced.st_mode & 07777) != 0) {
        const int err = errno;
        // The destructor does not run when a constructor throws, so the temporary must be removed
        // here. The error is saved first because the cleanup calls may change errno.
        Discard();
        throw Failure("Cannot create file", state_->shownPath, err);
    }
}

ReplacingFile::ReplacingFile(const std::string& path, const std::string& part)
    : state_(std::make_unique<State>()) {
    state_->path = path;
    state_->shownPath = file_paths::NativeForm(file_paths::AbsolutePath(path));
    struct stat replaced {};
    state_->replacesFile = ::lstat(path.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
    const std::size_t slash = path.rfind('/');
    const std::string candidate =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + part;
    // Never through a link, and never anything but a regular file.
    UniqueFd fd(::open(candidate.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw Failure("Cannot write file", state_->shownPath, fd ? EINVAL : errno);
    }
    state_->temporary = candidate;
    state_->fd = std::move(fd);
    if (state_->replacesFile && ::fchmod(state_->fd.get(), replaced.st_mode & 07777) != 0) {
        const int err = errno;
        Discard();
        throw Failure("Cannot create file", state_->shownPath, err);
    }
}

std::string ReplacingFile::partName() const {
    if (!state_->temporary) return {};
    const std::size_t slash = state_->temporary->rfind('/');
    return slash == std::string::npos ? *state_->temporary : state_->temporary->substr(slash + 1);
}

std::string ReplacingFile::KeepPart() {
    const std::string name = partName();
    if (name.empty()) return {};
    if (::fsync(state_->fd.get()) != 0) {
        Discard();
        return {};
    }
    state_->fd.reset();
    state_->temporary.reset();
    return name;
}

ReplacingFile::~ReplacingFile() {
    Discard();
}

void ReplacingFile::Write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(state_->fd.get(), data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            throw Failure("Cannot write file", state_->shownPath, errno);
        }
        // Treated as a full disk, since retrying on zero progress could loop forever.
        if (written == 0) throw Failure("Cannot write file", state_->shownPath, ENOSPC);
        // A write may be partial: if 4 of 10 bytes go out, the next round sends the remaining 6.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void ReplacingFile::Commit() {
    CommitReplacing(false);
}

std::string ReplacingFile::CommitKeepingReplaced() {
    return CommitReplacing(true);
}

std::string ReplacingFile::CommitReplacing(bool keep) {
    if (!state_->temporary) throw Failure("Cannot write file", state_->shownPath, EBADF);
    // Synced before the rename, so a power cut cannot leave half a file under the name.
    if (::fsync(state_->fd.get()) != 0) {
        const int err = errno;
        Discard();
        throw Failure("Cannot write file", state_->shownPath, err);
    }
    state_->fd.reset();
    // A hard link keeps the entry from ever being missing; without hard links the old entry is
    // moved aside, which leaves the name free for a moment.
    std::string kept;
    bool movedAside = false;
    for (int attempt = 0; keep && kept.empty() && attempt < 16; ++attempt) {
        const std::string candidate = TemporaryNameFor(state_->path);
        if (::linkat(AT_FDCWD, state_->path.c_str(), AT_FDCWD, candidate.c_str(), 0) == 0) {
            kept = candidate;
        } else if (errno == ENOENT) {
            break;  // nothing to keep
        } else if (errno != EEXIST && ::renameat2(AT_FDCWD, state_->path.c_str(), AT_FDCWD,
                                                  candidate.c_str(), RENAME_NOREPLACE) == 0) {
            kept = candidate;
            movedAside = true;
        } else if (errno != EEXIST) {
            const int err = errno;
            Discard();
            throw Failure("Cannot create file", state_->shownPath, err);
        }
    }
    if (::rename(state_->temporary->c_str(), state_->path.c_str()) != 0) {
        const int err = errno;
        if (movedAside) {
            ::rename(kept.c_str(), state_->path.c_str());
        } else if (!kept.empty()) {
            ::unlink(kept.c_str());
        }
        Discard();
        throw Failure("Cannot create file", state_->shownPath, err);
    }
    state_->temporary.reset();
    return kept;
}

bool PutBackKept(const std::string& kept, const std::string& path) {
    return !kept.empty() && ::rename(kept.c_str(), path.c_str()) == 0;
}

std::string MoveAside(const std::string& path) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string candidate = TemporaryNameFor(path);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) ==
            0) {
            return candidate;
        }
        if (errno == EEXIST) continue;
        // A file system that cannot refuse to replace: a second name, then the first one gone.
        if (errno != EINVAL || ::link(path.c_str(), candidate.c_str()) != 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        if (::unlink(path.c_str()) == 0) return candidate;
        ::unlink(candidate.c_str());
        return {};
    }
    return {};
}

bool ReplacingFile::replacesFile() const {
    return state_->replacesFile;
}

std::intptr_t ReplacingFile::handle() const {
    return state_->fd.get();
}

void ReplacingFile::Discard() {
    state_->fd.reset();
    // The name is cleared as it is taken, so a repeated call, such as the destructor's after a
    // failed Commit, does nothing.
    if (state_->temporary) ::unlink(std::exchange(state_->temporary, std::nullopt)->c_str());
}

}  // namespace qv
