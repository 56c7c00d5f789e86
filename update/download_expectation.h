#pragma once
// What a download must be before it may replace its destination, and the decisions that follow.

#include "update/sha256.h"

#include <cstdint>
#include <optional>
#include <string_view>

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

/// What stands under a download's destination name.
enum class DestinationState {
    Free,          ///< nothing, or a link (which is replaced itself)
    WritableFile,  ///< a regular file we may replace
    ReadOnlyFile,  ///< a regular file we may not write
    NotAFile,      ///< a folder, a device, a pipe, a socket
};

/// Why a download to a destination in `state` is refused (as the player is told it); nullopt
/// when it may go ahead. Asked before any byte, since the rename would fail only at the end.
std::optional<std::string_view> DestinationRefusal(DestinationState state);

/// The most bytes the body may have: its expected size, else its size limit; nullopt when any
/// length will do.
std::optional<std::int64_t> MostBytes(const DownloadExpectation& expected);

/// True when `more` bytes after the `written` ones take the body past MostBytes.
bool GoesPastBound(const DownloadExpectation& expected, std::int64_t written, std::int64_t more);

/// True when a complete body of `length` bytes whose SHA-256 is `digest` (nullopt when none was
/// taken) is what was expected, and so may replace the destination.
bool MatchesExpectation(const DownloadExpectation& expected, std::int64_t length,
                        const std::optional<Sha256Digest>& digest);

/// True when the finished file is given a new program's mode: only a program that replaces no
/// file; a replaced file keeps the mode it had.
bool GetsProgramMode(const DownloadExpectation& expected, bool replacesFile);

}  // namespace qv
