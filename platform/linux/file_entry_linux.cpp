/*
 * Answers questions about directory entries from stat and readdir, reporting a failed lookup
 * through an empty result instead of an error.
 */
#include "platform/file_entry.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string_view>

namespace qv::file_entry {
namespace {

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

}  // namespace

std::optional<std::int64_t> EntrySize(const std::string& name) {
    struct stat info {};
    // stat follows links: a link gives its target's size, a dangling one nullopt.
    if (::stat(name.c_str(), &info) != 0) return std::nullopt;
    if (S_ISDIR(info.st_mode)) return 0;
    return std::int64_t(info.st_size);
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, FolderCloser> entries(::opendir(folder.c_str()));
    // An unopenable folder looks the same as an empty one.
    if (!entries) return names;
    while (const dirent* entry = ::readdir(entries.get())) {
        const std::string_view name(entry->d_name);
        // Copied, since the next readdir may overwrite the entry; the order is unsorted.
        if (name != "." && name != "..") names.emplace_back(name);
    }
    return names;
}

}  // namespace qv::file_entry
