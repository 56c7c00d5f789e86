#pragma once
// Making a binary patch (update/patch_format.h) from one build to the next: the bytes that
// match are found through a suffix array of the old build (libdivsufsort), and what differs
// goes into the diff and extra streams, each compressed with zlib.

#include "platform/sha256.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qv::publish {

/// The three streams of a patch before compression.
struct PatchStreams {
    std::vector<std::uint8_t> control;
    std::vector<std::uint8_t> diff;
    std::vector<std::uint8_t> extra;
};

/// The streams that make `newer` from `old`. Throws qv::Exception when either is larger than
/// a patch may be made for.
PatchStreams DiffStreams(std::span<const std::uint8_t> old, std::span<const std::uint8_t> newer);

/// The patch file: the header for the two files and the streams, each zlib-compressed.
std::vector<std::uint8_t> EncodePatch(const PatchStreams& streams, std::uint64_t oldSize,
                                      const Sha256Digest& oldSha256, std::uint64_t newSize,
                                      const Sha256Digest& newSha256);

/// The SHA-256 of `bytes`.
Sha256Digest DigestOf(std::span<const std::uint8_t> bytes);

/// DiffStreams and EncodePatch in one.
std::vector<std::uint8_t> MakePatch(std::span<const std::uint8_t> old,
                                    std::span<const std::uint8_t> newer);

/// One control entry's 24 bytes, appended to `control`.
void AppendControl(std::vector<std::uint8_t>& control, std::uint64_t add, std::uint64_t copy,
                   std::int64_t seek);

}  // namespace qv::publish
