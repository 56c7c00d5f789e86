#include "platform/hive_file.h"

#include "platform/error.h"
#include "platform/linux/clean_path.h"
#include "platform/linux/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace qv::registry {
namespace {

std::string TempPrefix(const std::string& path) {
    return std::string(path::FileNameOf(path)) + ".tmp-";
}

/// The whole file, or nullopt when it (or its folder) does not exist. Only a regular file is
/// read: a pipe would block for ever and a device could feed it without end.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    // Without O_NONBLOCK the open itself would wait for a pipe's writer.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return std::nullopt;
        throw OsError(errno, "cannot open " + path);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw OsError(errno, "cannot read " + path);
    if (!S_ISREG(info.st_mode)) throw OsError(EINVAL, path + " is not a regular file");
    const auto tooLarge = [&path] {
        return Exception(ErrorKind::Format, path + " is larger than " +
                                                std::to_string(kLargestHiveBytes >> 20) + " MiB");
    };
    if (std::uint64_t(info.st_size) > kLargestHiveBytes) throw tooLarge();
    std::string content;
    // Sized at once: a large hive would otherwise be copied again and again as it grows.
    content.reserve(std::size_t(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw OsError(errno, "cannot read " + path);
        }
        // The file may grow while it is read.
        if (content.size() + std::size_t(n) > kLargestHiveBytes) throw tooLarge();
        content.append(buffer, std::size_t(n));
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
std::optional<Ownership> FolderOwnership(const std::string& path, mode_t mode) {
    struct stat info {};
    if (::geteuid() != 0 || ::stat(path::FolderOf(path).c_str(), &info) != 0 || info.st_uid == 0) {
        return std::nullopt;
    }
    return Ownership{info.st_uid, info.st_gid, mode};
}

/// The owner that settings root writes for another user (an elevated restart) must keep, or the
/// user's runs could not read them: the replaced file's, or its folder's; nullopt when none.
std::optional<Ownership> OwnershipToKeep(const std::string& path, mode_t newFileMode) {
    if (::geteuid() != 0) return std::nullopt;
    struct stat info {};
    // The entry itself: a link in the folder says nothing about whose the settings are.
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        if (info.st_uid == 0) return std::nullopt;
        return Ownership{info.st_uid, info.st_gid, mode_t(info.st_mode & 07777)};
    }
    return FolderOwnership(path, newFileMode);
}

void ApplyOwnership(int fd, const Ownership& owner, const std::string& path) {
    // The owner first: a change of owner clears set-id bits that the mode may then restore.
    if (::fchown(fd, owner.uid, owner.gid) != 0 || ::fchmod(fd, owner.mode) != 0) {
        throw OsError(errno, "cannot hand " + path + " to its owner");
    }
}

/// `folder` as an absolute path, resolved against the working folder.
std::string AbsoluteFolder(const std::string& folder) {
    if (folder.starts_with('/')) return path::CleanPath(folder);
    const std::unique_ptr<char, decltype(&std::free)> working(::getcwd(nullptr, 0), &std::free);
    if (!working) throw OsError(errno, "cannot create the folder " + folder);
    return path::CleanPath(path::Joined(working.get(), folder));
}

void MakeFolder(const std::string& folder) {
    const std::string absolute = AbsoluteFolder(folder);
    std::string current;
    for (std::size_t start = 0; start < absolute.size();) {
        std::size_t end = absolute.find('/', start);
        if (end == std::string::npos) end = absolute.size();
        const std::string_view part = std::string_view(absolute).substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        const std::string parent = current.empty() ? std::string("/") : current;
        current += '/';
        current += part;
        if (::mkdir(current.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            throw OsError(errno, "cannot create the folder " + current);
        }
        // A folder that root makes in another user's configuration is that user's.
        struct stat info {};
        if (::geteuid() == 0 && ::stat(parent.c_str(), &info) == 0 && info.st_uid != 0 &&
            ::chown(current.c_str(), info.st_uid, info.st_gid) != 0) {
            throw OsError(errno, "cannot hand " + current + " to its owner");
        }
    }
}

UniqueFd LockHive(const std::string& path, std::chrono::milliseconds wait) {
    const std::string lockPath = path + ".lock";
    // Every write replaces the hive file, so a lock on it would guard nothing. Never through a
    // link: root would otherwise open, and hand over, whatever it points at.
    UniqueFd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) throw OsError(errno, "cannot open " + lockPath);
    // A lock file root made in another user's settings folder goes to that user, whose own runs
    // must be able to open it.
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
            throw OsError(errno, "cannot lock " + lockPath);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            throw OsError(EWOULDBLOCK, lockPath + " stayed locked by another program");
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(10), deadline - now));
    }
    return fd;
}

/// Temporary files left by writers that were killed mid-write; only a lock holder may call.
struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

/// Files, links and the like are removed; a folder, or a link to one, is no temporary file.
void RemoveStaleTempFiles(const std::string& path) {
    const std::string folder = path::FolderOf(path);
    const std::string prefix = TempPrefix(path);
    const std::unique_ptr<DIR, FolderCloser> entries(::opendir(folder.c_str()));
    if (!entries) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(entries.get())) {
        const std::string_view name(entry->d_name);
        if (name.starts_with(prefix)) stale.push_back(path::Joined(folder, name));
    }
    for (const std::string& file : stale) {
        struct stat info {};
        if (::stat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
        ::unlink(file.c_str());
    }
}

void WriteAll(int fd, const std::string& bytes, const std::string& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw OsError(errno, "cannot write " + path);
        }
        done += std::size_t(n);
    }
}

void ReplaceAtomically(const std::string& path, const std::string& bytes) {
    const std::optional<Ownership> owner = OwnershipToKeep(path, 0600);
    std::string tempName = path::Joined(path::FolderOf(path), TempPrefix(path) + "XXXXXX");
    UniqueFd fd(::mkostemp(tempName.data(), O_CLOEXEC));
    if (!fd) throw OsError(errno, "cannot create a file beside " + path);
    try {
        if (owner) ApplyOwnership(fd.get(), *owner, path);
        WriteAll(fd.get(), bytes, path);
        if (::fsync(fd.get()) != 0) throw OsError(errno, "cannot flush " + path);
        // fsync has already reported any write-back failure; close has nothing left to say.
        fd.reset();
        if (::rename(tempName.c_str(), path.c_str()) != 0) {
            throw OsError(errno, "cannot replace " + path);
        }
    } catch (...) {
        ::unlink(tempName.c_str());
        throw;
    }
    // Make the rename itself durable; the new content is already in place either way.
    UniqueFd folder(::open(path::FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
}

// Renames `from` to `to` unless `to` exists; false when it does.
bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link refuses to replace as well.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

/// "yyyyMMddTHHmmssZ" of `time` in UTC.
std::string UtcStamp(std::chrono::system_clock::time_point time) {
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    return stamp;
}

}  // namespace

Hive LoadHive(const std::string& path, const std::string& rootName) {
    const std::optional<std::string> content = ReadWholeFile(path);
    if (!content) return Hive(rootName);
    try {
        return ParseHive(*content, rootName);
    } catch (const Exception& e) {
        throw Exception(e.kind(), path + ": " + e.message());
    }
}

void UpdateHive(const std::string& path, const std::string& rootName,
                const std::function<bool(Hive&)>& change, std::chrono::milliseconds lockWait) {
    MakeFolder(path::FolderOf(path));
    const UniqueFd lock = LockHive(path, lockWait);
    Hive hive = LoadHive(path, rootName);
    if (!change(hive)) return;
    const std::string text = FormatHive(hive);
    RemoveStaleTempFiles(path);
    ReplaceAtomically(path, text);
}

std::optional<std::string> SetAsideDamagedHive(const std::string& path, const std::string& rootName,
                                               std::chrono::system_clock::time_point now,
                                               std::chrono::milliseconds lockWait) {
    const UniqueFd lock = LockHive(path, lockWait);
    // Checked again under the lock: someone may have set it aside and written a fresh hive.
    try {
        const std::optional<std::string> content = ReadWholeFile(path);
        if (!content) return std::nullopt;
        ParseHive(*content, rootName);
        return std::nullopt;
    } catch (const Exception& e) {
        // A file that cannot be read at all is no damaged hive; it is left where it is.
        if (e.kind() != ErrorKind::Format) throw;
    }
    const std::string stem = path + ".damaged-" + UtcStamp(now);
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const std::string target = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
        if (RenameWithoutReplacing(path, target)) return target;
        if (errno != EEXIST) throw OsError(errno, "cannot set " + path + " aside");
    }
    throw OsError(EEXIST, "cannot set " + path + " aside");
}

}  // namespace qv::registry
