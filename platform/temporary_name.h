#pragma once
// The name a new file is written under before it takes the place of another.

#include <string>
#include <string_view>

namespace qv::file_paths {

/// ".NAME.RANDOM.part" in the folder of `path` (NAME its last part, RANDOM 13 base-36 digits),
/// so that the move over `path` stays within one volume and is a rename. `separators` are the
/// characters that end a folder in the system's paths.
std::string TemporaryNameFor(const std::string& path, std::string_view separators);

}  // namespace qv::file_paths
