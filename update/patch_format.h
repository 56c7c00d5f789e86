#pragma once
// The binary patch from one published build to the next: bsdiff's three streams, each in zlib,
// behind a header of both files' sizes and digests (README: "The listing and the patch format").

#include "platform/sha256.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::patch {

inline constexpr std::array<std::uint8_t, 4> kMagic = {'Q', 'V', 'D', 'P'};
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 136;
inline constexpr std::size_t kControlEntrySize = 24;
/// The largest old or new file a patch is made for or applied to: both lie in memory while it
/// is applied, so a larger file is downloaded whole instead.
inline constexpr std::uint64_t kMaxFileSize = std::uint64_t(512) << 20;

/// One zlib stream's size in the patch and once inflated.
struct StreamSize {
    std::uint64_t packed = 0;
    std::uint64_t unpacked = 0;
    bool operator==(const StreamSize&) const = default;
};

struct PatchHeader {
    std::uint64_t oldSize = 0;
    std::uint64_t newSize = 0;
    Sha256Digest oldSha256{};
    Sha256Digest newSha256{};
    StreamSize control;
    StreamSize diff;
    StreamSize extra;
    bool operator==(const PatchHeader&) const = default;
};

/// Why a patch was not applied. Every failure leaves nothing behind but the error.
enum class PatchError {
    None,
    NotAPatch,    ///< another magic or version
    TooLarge,     ///< a file past kMaxFileSize
    WrongSizes,   ///< stream sizes that cannot make the new file, or a patch of another length
    WrongOld,     ///< made for another old file (size or digest)
    Truncated,    ///< the patch or one of its streams ends early
    OutsideFile,  ///< a control entry reaches outside the old or the new file
    Overrun,      ///< a stream inflates beyond its stated size
    Damaged,      ///< a stream that zlib cannot inflate
    ReadFailed,   ///< the patch could not be read
};

/// One entry of the control stream.
struct ControlEntry {
    std::uint64_t add = 0;   ///< bytes of the diff stream added onto the old file's
    std::uint64_t copy = 0;  ///< bytes of the extra stream taken as they are
    std::int64_t seek = 0;   ///< the move of the old file's place after both
    bool operator==(const ControlEntry&) const = default;
};

std::array<std::uint8_t, kControlEntrySize> EncodeControl(const ControlEntry& entry);
ControlEntry DecodeControl(std::span<const std::uint8_t, kControlEntrySize> bytes);

/// The error's name, for traces and messages.
const char* PatchErrorName(PatchError error);

std::array<std::uint8_t, kHeaderSize> EncodeHeader(const PatchHeader& header);

struct HeaderRead {
    PatchError error = PatchError::None;
    PatchHeader header;
};

/// Reads and checks a header against the patch's whole length: the magic and version, the
/// size cap, stream sizes that add up to the new file and to the patch.
HeaderRead DecodeHeader(std::span<const std::uint8_t> bytes, std::uint64_t patchLength);

}  // namespace qv::patch
