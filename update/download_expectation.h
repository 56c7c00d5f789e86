#pragma once
// What a download must be before it may replace its destination.

#include "update/sha256.h"

#include <cstdint>
#include <optional>

namespace qv {

/// Nothing set: any complete transfer will do.
struct DownloadExpectation {
    /// The body's length in bytes; a body that grows past it is stopped at once.
    std::optional<std::int64_t> size;
    std::optional<Sha256Digest> sha256;  ///< the body's SHA-256
    /// A program: a new file gets the execute bits. A replaced file always keeps its mode.
    bool program = false;
    /// The most bytes the body may have when its exact length is not known; a body that grows
    /// past it is stopped at once.
    std::optional<std::int64_t> sizeLimit;
};

}  // namespace qv
