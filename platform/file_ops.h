#pragma once
// Plain questions and changes about one file, named relative to the working folder unless
// absolute; the path is in the system's bytes.

#include <string>

namespace qv {

/// True when `path` names a regular file, or a link that leads to one.
bool IsFile(const std::string& path);

/// Removes the file `path` (a link itself, never what it leads to); false when it could not
/// be removed, a folder included.
bool RemoveFile(const std::string& path);

}  // namespace qv
