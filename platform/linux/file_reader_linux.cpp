/*
 * Reads regular files piece by piece and describes each by device, inode, size and times.
 * FileReader::Open keeps the descriptor together with the identity taken from it, while
 * IdentityOfFile asks by path without opening. Both build the value in IdentityFrom, so they agree
 * on an unchanged file.
 */
#include "platform/file_reader.h"

#include "platform/linux/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace qv {
namespace {

// For example, 2 s and 5 ns give 2'000'000'005.
std::int64_t Nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileIdentity IdentityFrom(const struct stat& info) {
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::int64_t>(info.st_size), Nanoseconds(info.st_mtim),
                        Nanoseconds(info.st_ctim)};
}

}  // namespace

struct FileReader::Handle {
    UniqueFd fd;
};

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return IdentityFrom(info);
}

std::optional<FileReader> FileReader::Open(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // Asking the descriptor, not the path, ties the identity to the file being read even if the
    // path is replaced meanwhile. Opening a folder read-only succeeds, so S_ISREG must turn it
    // away.
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileReader(std::make_unique<Handle>(Handle{std::move(fd)}), IdentityFrom(info));
}

FileReader::FileReader(std::unique_ptr<Handle> handle, const FileIdentity& identity)
    : handle_(std::move(handle)), identity_(identity) {}

FileReader::~FileReader() = default;
FileReader::FileReader(FileReader&&) noexcept = default;
FileReader& FileReader::operator=(FileReader&&) noexcept = default;

// May return fewer bytes than asked; 0 for a non-zero size is the end of the file, nullopt an
// error. A read interrupted by a signal is repeated.
std::optional<std::size_t> FileReader::Read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(handle_->fd.get(), buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::nullopt;
    }
}

}  // namespace qv
