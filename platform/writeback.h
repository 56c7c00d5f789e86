#pragma once
// Lets the system write a growing file to disk while it is still being written, so that the
// final flush before it replaces another file has little left to do.

#include <cstdint>

namespace qv {

/// Starts writing bytes [offset, offset + length) of the open file `fd` to disk without
/// waiting for it; a system that cannot does nothing.
void StartWriteback(int fd, std::int64_t offset, std::int64_t length);

}  // namespace qv
