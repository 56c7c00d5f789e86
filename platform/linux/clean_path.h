#pragma once
// File paths as text: their folder, their last part, and their tidy form. Only the text is
// looked at; no file is touched and no link is followed.

#include <string>
#include <string_view>

namespace qv::path {

/// `path` without doubled and trailing slashes, "." parts and each ".." with its part before
/// ("/a//b/./../c/" gives "/a/c"); a leading ".." stays, nothing left gives "." (or "/").
std::string CleanPath(std::string_view path);

/// The folder part of `path`: everything before its last slash ("/" for a file in the root,
/// "." for a path without a slash).
std::string FolderOf(std::string_view path);

/// The part of `path` after its last slash.
std::string_view FileNameOf(std::string_view path);

/// `name` inside `folder`.
std::string Joined(std::string_view folder, std::string_view name);

}  // namespace qv::path
