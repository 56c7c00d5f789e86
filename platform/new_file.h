#pragma once
// Creating a file only where no entry of that name exists yet.

#include <string>

namespace qv::new_file {

enum class Outcome {
    Created,  ///< a new empty file now stands at the path
    Taken,    ///< an entry of that name (file, folder, link) was there; it was not touched
    Failed,   ///< the folder refused the file
};

/// Creates `path` (in the system's bytes) as a new empty file, opened for writing and closed
/// again, and never opens, empties or replaces an entry that is already there.
Outcome CreateExclusive(const std::string& path);

}  // namespace qv::new_file
