#pragma once
// Paths and what stands at them, as the messages and checks of the file code need them. Paths
// are in the system's bytes (UTF-8 on Windows), relative to the working folder unless absolute.

#include <string>

namespace qv::file_paths {

/// `path` made absolute against the working folder; an absolute path is given back as it is.
/// Neither "." nor ".." is resolved, and nothing is looked up.
std::string AbsolutePath(const std::string& path);

/// `path` with the system's own separators, as UTF-8 text to show the user.
std::string NativeForm(const std::string& path);

/// True when a folder stands at `path` (a link to one counts).
bool IsFolder(const std::string& path);

/// True when a regular file stands at `path` (a link to one counts); false for a folder,
/// anything else, nothing there, or an empty path.
bool IsFile(const std::string& path);

/// True when `path` names a regular file, through any links, that this process may execute.
bool IsExecutableFile(const std::string& path);

/// True when this process may write to the entry at `path`.
bool IsWritable(const std::string& path);

/// True when a new file may take the place of the regular file at `path` (a link followed): on
/// Linux when it is writable, as the new file takes its mode; on Windows even when read-only.
bool IsReplaceable(const std::string& path);

/// Removes the file at `path` (a link itself, never what it leads to); false when it could not
/// be removed, a folder and an empty path included.
bool RemoveFile(const std::string& path);

}  // namespace qv::file_paths
