#pragma once
// The working folder named by one absolute path, for handing it to another program.

#include <optional>
#include <string>

namespace qv::platform {

/// The working folder's absolute path as the system gives it, byte for byte (any encoding);
/// nullopt when it cannot be named by one path that a system call takes whole (longer than the
/// system's path limit, or not reachable from the root).
std::optional<std::string> WorkingFolderPath();

}  // namespace qv::platform
