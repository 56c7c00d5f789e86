/*
 * Reads a whole file into a string, treating a missing file or a folder as no content and throwing
 * for other failures to open or read.
 */
#include "tools/qvpublish/whole_file.h"

#include "platform/error.h"
#include "platform/linux/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qv::publish {

std::optional<std::string> ReadIfPresent(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        if (errno == ENOENT) return std::nullopt;
        throw OsError(errno, "cannot read " + path);
    }
    // Opening a folder read-only succeeds, so it is recognised here, before read would fail on it.
    struct stat info {};
    // A folder in the listing's place is reported when the listing cannot replace it.
    if (::fstat(fd.get(), &info) == 0 && S_ISDIR(info.st_mode)) return std::nullopt;
    std::string content;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        // Only a read of zero bytes is the end; a short read just goes round again.
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw OsError(errno, "cannot read " + path);
        }
        content.append(buffer, std::size_t(n));
    }
    return content;
}

}  // namespace qv::publish
