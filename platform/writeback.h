#pragma once
// Lets the system write a growing file to disk while it is still being written, so that the
// final flush before it replaces another file has little left to do.

#include <cstdint>

namespace qv {

/// Starts writing bytes [offset, offset + length) of the open file `file` (a ReplacingFile's
/// handle) to disk without waiting for it; a system that cannot does nothing.
void StartWriteback(std::intptr_t file, std::int64_t offset, std::int64_t length);

}  // namespace qv
