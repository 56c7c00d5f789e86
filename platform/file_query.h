#pragma once
// What kind of entry a path names, asked of the system without opening it.

#include <string>

namespace qv::file_query {

/// True when `path` (the system's bytes; relative to the working folder unless absolute) names
/// a regular file, through any links; false for a folder, anything else, or nothing there.
bool IsFile(const std::string& path);

/// True when `path` names a regular file, through any links, that this process may execute.
bool IsExecutableFile(const std::string& path);

}  // namespace qv::file_query
