#pragma once
// Applying a binary patch (update/patch_format.h) to the file it was made for. Memory stays
// at the old file, the new file and a few buffers of 64 KiB, whatever the patch holds.

#include "update/patch_format.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv::patch {

/// Where a patch's bytes are read from: a file as it arrived, or memory.
class PatchInput {
  public:
    virtual ~PatchInput() = default;
    virtual std::uint64_t Size() const = 0;
    /// Fills `into` with the bytes from `offset` on; false when they cannot be read.
    virtual bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
};

/// A patch held in memory.
class PatchBytes final : public PatchInput {
  public:
    explicit PatchBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override;

  private:
    std::span<const std::uint8_t> bytes_;
};

struct PatchResult {
    PatchError error = PatchError::None;
    PatchHeader header;               ///< as read, once the header was one
    std::vector<std::uint8_t> bytes;  ///< the new file; empty unless error is None
};

/// Makes the new file from `old`, whose digest is `oldSha256`, and the patch. The result's
/// digest is the caller's to check against header.newSha256 and the listing: this code
/// has no digest of its own. Never throws but for want of memory.
PatchResult ApplyPatch(std::span<const std::uint8_t> old, const Sha256Digest& oldSha256,
                       PatchInput& patch);

}  // namespace qv::patch
