#pragma once
// File paths as text: their folder, their last part, and their tidy form. Only the text is
// looked at; no file is touched and no link is followed.

#include <string>
#include <string_view>

namespace qv::path {

/// `path` with doubled and trailing slashes, "." parts and each ".." with the part before it
/// taken out ("/a//b/./../c/" gives "/a/c"). A ".." with nothing before it stays (above the
/// root too: "/.." stays as it is); nothing left gives "." ("/" when `path` is absolute); an
/// empty path stays empty.
std::string CleanPath(std::string_view path);

/// The folder part of `path`: everything before its last slash ("/" for a file in the root,
/// "." for a path without a slash).
std::string FolderOf(std::string_view path);

/// The part of `path` after its last slash.
std::string_view FileNameOf(std::string_view path);

/// `name` inside `folder`.
std::string Joined(std::string_view folder, std::string_view name);

}  // namespace qv::path
