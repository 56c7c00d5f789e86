#pragma once
// The test whether a folder accepts new files, with its letter source open to tests.

#include <functional>
#include <string>

namespace qv::launch {

/// Gives a number from 0 to 25 for each letter of a probe name.
using LetterDraw = std::function<int()>;

/// How many probe names are tried before a folder whose names are all taken counts as not
/// accepting files.
inline constexpr int kProbeAttempts = 32;

/// IsFolderWritable with the probe's letters drawn from `draw`; `path` is in the system's bytes.
bool ProbeFolder(const std::string& path, const LetterDraw& draw);

}  // namespace qv::launch
