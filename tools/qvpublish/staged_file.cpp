/*
 * Replaces a file by writing its new content under a temporary name and renaming that over the
 * final path. A constructor creates, fills and syncs the temporary file, and Commit then renames
 * it. A non-empty temp_ means this object still owns a temporary file, which the destructor
 * unlinks, so Commit and the move constructor both clear it.
 */
#include "tools/qvpublish/staged_file.h"

#include "platform/error.h"
#include "platform/linux/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qv::publish {

// "/a/b/" gives "/a", "/a" gives "/" and "a" gives ".".
std::string ParentOf(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return trimmed.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw OsError(errno, "cannot write " + path);
        }
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        done += std::size_t(n);
    }
}

StagedFile::StagedFile(std::string path, const std::string& stagingFolder,
                       const std::function<void(int fd)>& fill)
    : path_(std::move(path)) {
    std::string pattern =
        stagingFolder + "/" + std::string(kStagingPrefix) + BaseOf(path_) + "-XXXXXX";
    UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd) throw OsError(errno, "cannot write " + path_);
    temp_ = pattern;
    // mkostemp makes the file private; the web server, another user, must read it whatever
    // the publisher's umask.
    if (::fchmod(fd.get(), 0644) != 0) throw OsError(errno, "cannot write " + path_);
    fill(fd.get());
    // Synced before any rename, so that after a crash the final name does not stand for content
    // still unwritten.
    if (::fsync(fd.get()) != 0) throw OsError(errno, "cannot write " + path_);
}

// path is copied rather than moved because ParentOf and the lambda still read it.
StagedFile::StagedFile(std::string path, std::string_view bytes)
    : StagedFile(path, ParentOf(path), [&](int fd) { WriteAll(fd, bytes, path); }) {}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)), temp_(std::move(other.temp_)) {
    // A moved-from string may keep its text, and then both objects would unlink the same file.
    other.temp_.clear();
}

StagedFile::~StagedFile() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void StagedFile::Commit() {
    if (::rename(temp_.c_str(), path_.c_str()) != 0)
        throw OsError(errno, "cannot replace " + path_);
    temp_.clear();
    // The rename is a change to the folder, so the folder is synced too; a failure here is not
    // reported.
    UniqueFd folder(::open(ParentOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
}

}  // namespace qv::publish
