/*
 * Reports the size of what a path leads to, links followed.
 */
#include "platform/file_entry.h"

#include <sys/stat.h>

namespace qv::file_entry {

std::optional<std::int64_t> EntrySize(const std::string& name) {
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) return std::nullopt;
    // A folder's st_size is file system bookkeeping, not content.
    if (S_ISDIR(info.st_mode)) return 0;
    return std::int64_t(info.st_size);
}

}  // namespace qv::file_entry
