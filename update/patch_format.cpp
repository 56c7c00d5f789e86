/*
 * Turns the patch header and the control entries into fixed little-endian bytes and back. Encoding
 * and decoding share the same offsets and stream order, so a change to one must be made to the
 * other. Decoding also judges the header: it tells a short patch from a foreign one, then tests
 * the file sizes, the stream sizes and the whole length, in an order that keeps each sum from
 * wrapping.
 */
#include "update/patch_format.h"

#include <algorithm>

namespace qv::patch {
namespace {

// Shifting byte by byte gives the same layout on every machine: 0x0102 is stored as 02 01 and six
// zero bytes.
void PutU64(std::uint8_t* at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = std::uint8_t(value >> (8 * i));
}

std::uint64_t GetU64(const std::uint8_t* at) {
    std::uint64_t value = 0;
    // The cast comes before the shift because a plain byte is promoted to int, which cannot be
    // shifted by 32 or more.
    for (int i = 0; i < 8; ++i) value |= std::uint64_t(at[i]) << (8 * i);
    return value;
}

// Field offsets; the header is laid out in this order.
constexpr std::size_t kVersionAt = 4;
constexpr std::size_t kOldSizeAt = 8;
constexpr std::size_t kNewSizeAt = 16;
constexpr std::size_t kOldDigestAt = 24;
constexpr std::size_t kNewDigestAt = 56;
constexpr std::size_t kStreamsAt = 88;
static_assert(kStreamsAt + 3 * 16 == kHeaderSize);

}  // namespace

std::array<std::uint8_t, kControlEntrySize> EncodeControl(const ControlEntry& entry) {
    std::array<std::uint8_t, kControlEntrySize> bytes{};
    PutU64(&bytes[0], entry.add);
    PutU64(&bytes[8], entry.copy);
    // A negative move travels as two's complement: -1 becomes eight FF bytes, and DecodeControl's
    // cast back gives -1 again.
    PutU64(&bytes[16], std::uint64_t(entry.seek));
    return bytes;
}

ControlEntry DecodeControl(std::span<const std::uint8_t, kControlEntrySize> bytes) {
    return {GetU64(&bytes[0]), GetU64(&bytes[8]), std::int64_t(GetU64(&bytes[16]))};
}

const char* PatchErrorName(PatchError error) {
    switch (error) {
        case PatchError::None:
            return "none";
        case PatchError::NotAPatch:
            return "not a patch";
        case PatchError::TooLarge:
            return "file too large";
        case PatchError::WrongSizes:
            return "wrong sizes";
        case PatchError::WrongOld:
            return "made for another old file";
        case PatchError::Truncated:
            return "truncated";
        case PatchError::OutsideFile:
            return "reaches outside a file";
        case PatchError::Overrun:
            return "a stream inflates beyond its size";
        case PatchError::Damaged:
            return "damaged stream";
        case PatchError::ReadFailed:
            return "cannot be read";
    }
    // Reached only by a value outside the enumerators; each of those has its case above.
    return "unknown";
}

std::array<std::uint8_t, kHeaderSize> EncodeHeader(const PatchHeader& header) {
    std::array<std::uint8_t, kHeaderSize> bytes{};
    std::copy(kMagic.begin(), kMagic.end(), bytes.begin());
    for (int i = 0; i < 4; ++i) bytes[kVersionAt + i] = std::uint8_t(kVersion >> (8 * i));
    PutU64(&bytes[kOldSizeAt], header.oldSize);
    PutU64(&bytes[kNewSizeAt], header.newSize);
    std::copy(header.oldSha256.begin(), header.oldSha256.end(), &bytes[kOldDigestAt]);
    std::copy(header.newSha256.begin(), header.newSha256.end(), &bytes[kNewDigestAt]);
    // DecodeHeader reads the streams in this same order. Each takes 16 bytes, packed size first,
    // so diff's sizes lie at 104 and 112.
    const StreamSize* streams[] = {&header.control, &header.diff, &header.extra};
    for (int i = 0; i < 3; ++i) {
        PutU64(&bytes[kStreamsAt + 16 * i], streams[i]->packed);
        PutU64(&bytes[kStreamsAt + 16 * i + 8], streams[i]->unpacked);
    }
    return bytes;
}

HeaderRead DecodeHeader(std::span<const std::uint8_t> bytes, std::uint64_t patchLength) {
    HeaderRead read;
    if (bytes.size() < kHeaderSize) {
        // Only the bytes that are there are compared, so "QV" alone is Truncated while "PK" is
        // NotAPatch. Empty input matches trivially and is Truncated too.
        const bool magicSoFar = std::equal(
            bytes.begin(), bytes.begin() + std::min(bytes.size(), kMagic.size()), kMagic.begin());
        read.error = magicSoFar ? PatchError::Truncated : PatchError::NotAPatch;
        return read;
    }
    std::uint32_t version = 0;
    for (int i = 0; i < 4; ++i) version |= std::uint32_t(bytes[kVersionAt + i]) << (8 * i);
    if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin()) || version != kVersion) {
        read.error = PatchError::NotAPatch;
        return read;
    }
    PatchHeader& h = read.header;
    h.oldSize = GetU64(&bytes[kOldSizeAt]);
    h.newSize = GetU64(&bytes[kNewSizeAt]);
    std::copy_n(&bytes[kOldDigestAt], h.oldSha256.size(), h.oldSha256.begin());
    std::copy_n(&bytes[kNewDigestAt], h.newSha256.size(), h.newSha256.begin());
    StreamSize* streams[] = {&h.control, &h.diff, &h.extra};
    for (int i = 0; i < 3; ++i) {
        streams[i]->packed = GetU64(&bytes[kStreamsAt + 16 * i]);
        streams[i]->unpacked = GetU64(&bytes[kStreamsAt + 16 * i + 8]);
    }
    // This test must stay ahead of the arithmetic below: with newSize capped, (newSize + 1) * 24
    // cannot overflow.
    if (h.oldSize > kMaxFileSize || h.newSize > kMaxFileSize) {
        read.error = PatchError::TooLarge;
        return read;
    }
    // Each entry adds or copies at least one byte, but for a last one that only moves: an
    // empty new file still takes none.
    const std::uint64_t maxControl = (h.newSize + 1) * kControlEntrySize;
    // Diff and extra are each bounded before they are added, so huge values cannot wrap round to
    // newSize. For a new file of 100 bytes, 70 and 30 fit, and control may hold at most 101
    // entries, 2424 bytes.
    const bool sizesFit = h.control.unpacked % kControlEntrySize == 0 &&
                          h.control.unpacked <= maxControl && h.diff.unpacked <= h.newSize &&
                          h.extra.unpacked <= h.newSize &&
                          h.diff.unpacked + h.extra.unpacked == h.newSize;
    // No stream packs to more than its own bound beyond kMaxFileSize, so the sum cannot wrap.
    constexpr std::uint64_t kMaxPacked = 4 * kMaxFileSize;
    if (!sizesFit || h.control.packed > kMaxPacked || h.diff.packed > kMaxPacked ||
        h.extra.packed > kMaxPacked) {
        read.error = PatchError::WrongSizes;
        return read;
    }
    // Packed sizes of 48, 1000 and 500 make 1684 bytes with the header: a patch of 1600 is
    // Truncated, one of 1700 has WrongSizes. The header stays filled in with either error.
    const std::uint64_t whole = kHeaderSize + h.control.packed + h.diff.packed + h.extra.packed;
    if (whole > patchLength) {
        read.error = PatchError::Truncated;
    } else if (whole < patchLength) {
        read.error = PatchError::WrongSizes;
    }
    return read;
}

}  // namespace qv::patch
