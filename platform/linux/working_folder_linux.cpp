#include "platform/working_folder.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace qv::platform {

std::optional<std::string> WorkingFolderPath() {
    const std::unique_ptr<char, decltype(&std::free)> path(::getcwd(nullptr, 0), &std::free);
    if (!path) return std::nullopt;
    std::string folder(path.get());
    // A longer path may be walked out by the C library, but no system call takes it whole:
    // neither env's change of folder nor anything else could reach the folder by it.
    if (folder.size() >= PATH_MAX || !folder.starts_with('/')) return std::nullopt;
    return folder;
}

bool EnterGameFolder() {
    // Run from a build's folder inside a game folder by hand and in tests: the folder it is
    // started in is the game folder.
    return true;
}

}  // namespace qv::platform
