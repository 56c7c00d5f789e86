/*
 * Rebuilds a new file in memory from the old file's bytes and a patch made of a header and three
 * zlib streams lying one after another. Each control entry says how many diff bytes to add to old
 * bytes, how many extra bytes to copy, and how far to move in the old file afterwards. The three
 * readers share one PatchInput but keep their own offsets, so their reads can interleave. After
 * the last entry each stream must end exactly where the header says.
 */
#include "update/patch_apply.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace qv::patch {
namespace {

constexpr std::size_t kInputChunk = std::size_t(64) << 10;

// One stream of the patch, inflated as it is read; owns its zlib state.
class StreamReader {
  public:
    StreamReader(PatchInput& input, std::uint64_t offset, const StreamSize& size)
        : input_(input), offset_(offset), packedLeft_(size.packed), unpackedLeft_(size.unpacked) {
        // A constructor has no result to give, so a failed start is kept in live_ and reported as
        // Damaged by Read and Finish.
        live_ = inflateInit(&z_) == Z_OK;
    }
    ~StreamReader() {
        if (live_) inflateEnd(&z_);
    }
    // z_ owns zlib's state and its next_in points into this object's own buffer_, so a copy would
    // share both.
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    /// Fills `out` whole from the stream.
    PatchError Read(std::span<std::uint8_t> out) {
        if (!live_) return PatchError::Damaged;
        if (out.size() > unpackedLeft_) return PatchError::WrongSizes;
        // Charged before inflating, so all Reads together cannot ask for more than the header
        // stated.
        unpackedLeft_ -= out.size();
        while (!out.empty()) {
            // zlib counts output in a 32-bit field, so a larger span is filled in pieces.
            const std::size_t piece = std::min<std::size_t>(out.size(), UINT32_MAX);
            z_.next_out = out.data();
            z_.avail_out = uInt(piece);
            while (z_.avail_out > 0) {
                if (const PatchError fed = Feed(); fed != PatchError::None) return fed;
                const int status = inflate(&z_, Z_NO_FLUSH);
                // Ending just as the piece fills is fine; ending with room left means fewer bytes
                // than stated.
                if (status == Z_STREAM_END && z_.avail_out > 0) return PatchError::Truncated;
                // Z_BUF_ERROR alone means no progress was possible yet; it is final once no packed
                // byte remains to feed.
                if (status == Z_BUF_ERROR && z_.avail_in == 0 && packedLeft_ == 0)
                    return PatchError::Truncated;
                if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                    return PatchError::Damaged;
            }
            out = out.subspan(piece);
        }
        return PatchError::None;
    }

    /// Once every stated byte is read: the stream must end there, using all its packed bytes.
    PatchError Finish() {
        if (!live_) return PatchError::Damaged;
        if (unpackedLeft_ != 0) return PatchError::WrongSizes;
        std::uint8_t spare = 0;
        // Asking for one byte more does two things: a filled spare shows that the stream is longer
        // than stated, and zlib gets to read and verify the checksum at the stream's end, which
        // Read may not have reached. It loops because that end can lie across two chunks.
        for (;;) {
            if (const PatchError fed = Feed(); fed != PatchError::None) return fed;
            z_.next_out = &spare;
            z_.avail_out = 1;
            const int status = inflate(&z_, Z_NO_FLUSH);
            if (z_.avail_out == 0) return PatchError::Overrun;
            if (status == Z_STREAM_END)
                return z_.avail_in == 0 && packedLeft_ == 0 ? PatchError::None
                                                            : PatchError::WrongSizes;
            if (status == Z_BUF_ERROR && z_.avail_in == 0 && packedLeft_ == 0)
                return PatchError::Truncated;
            if (status != Z_OK && status != Z_BUF_ERROR) return PatchError::Damaged;
        }
    }

  private:
    PatchError Feed() {
        // Refilling waits until zlib has used the whole buffer, as unread input would be
        // overwritten. Counting down packedLeft_ keeps the reads out of the next stream.
        if (z_.avail_in > 0 || packedLeft_ == 0) return PatchError::None;
        const std::size_t n = std::size_t(std::min<std::uint64_t>(packedLeft_, kInputChunk));
        if (!input_.ReadAt(offset_, {buffer_.data(), n})) return PatchError::ReadFailed;
        offset_ += n;
        packedLeft_ -= n;
        z_.next_in = buffer_.data();
        z_.avail_in = uInt(n);
        return PatchError::None;
    }

    PatchInput& input_;
    std::uint64_t offset_;
    std::uint64_t packedLeft_;
    std::uint64_t unpackedLeft_;
    z_stream z_{};
    bool live_ = false;
    std::array<std::uint8_t, kInputChunk> buffer_{};
};

}  // namespace

bool PatchBytes::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) {
    // The offset is tested first so that the subtraction cannot wrap: of 10 bytes, 3 from offset 8
    // fail because 3 > 2.
    if (offset > bytes_.size() || into.size() > bytes_.size() - offset) return false;
    std::copy_n(bytes_.begin() + std::ptrdiff_t(offset), into.size(), into.begin());
    return true;
}

PatchResult ApplyPatch(std::span<const std::uint8_t> old, const Sha256Digest& oldSha256,
                       PatchInput& patch) {
    PatchResult result;
    const auto fail = [&](PatchError error) {
        result.error = error;
        // No half-built output leaves on failure, though the header stays in the result once it
        // has been decoded.
        result.bytes = {};
        return std::move(result);
    };
    std::array<std::uint8_t, kHeaderSize> head{};
    // A patch shorter than a header is read as far as it goes, and DecodeHeader judges it.
    const std::size_t headSize = std::size_t(std::min<std::uint64_t>(patch.Size(), kHeaderSize));
    if (!patch.ReadAt(0, {head.data(), headSize})) return fail(PatchError::ReadFailed);
    const HeaderRead read = DecodeHeader({head.data(), headSize}, patch.Size());
    result.header = read.header;
    if (read.error != PatchError::None) return fail(read.error);
    const PatchHeader& h = read.header;
    // The digest is compared, not computed, so the caller must pass the one taken from exactly
    // these old bytes.
    if (h.oldSize != old.size() || h.oldSha256 != oldSha256) return fail(PatchError::WrongOld);

    // The streams' readers hold 64 KiB each; they live on the heap, not the stack.
    std::uint64_t at = kHeaderSize;
    const auto control = std::make_unique<StreamReader>(patch, at, h.control);
    at += h.control.packed;
    const auto diff = std::make_unique<StreamReader>(patch, at, h.diff);
    at += h.diff.packed;
    const auto extra = std::make_unique<StreamReader>(patch, at, h.extra);

    result.bytes.resize(std::size_t(h.newSize));
    std::uint8_t* const out = result.bytes.data();
    std::uint64_t newPos = 0;
    std::uint64_t oldPos = 0;
    // Bytes left over after the last whole entry would stay unread, and control's Finish would
    // then report WrongSizes.
    for (std::uint64_t entries = h.control.unpacked / kControlEntrySize; entries > 0; --entries) {
        std::array<std::uint8_t, kControlEntrySize> entry{};
        if (const PatchError e = control->Read(entry); e != PatchError::None) return fail(e);
        const auto [add, copy, seek] = DecodeControl(entry);
        const std::uint64_t newLeft = h.newSize - newPos;
        // Subtracting instead of summing keeps huge values from wrapping past the check. With 10
        // new bytes left, add 6 and copy 5 fail because 5 > 4.
        if (add > newLeft || copy > newLeft - add || add > old.size() - oldPos)
            return fail(PatchError::OutsideFile);
        if (const PatchError e = diff->Read({out + newPos, std::size_t(add)});
            e != PatchError::None)
            return fail(e);
        // The sum wraps at 256, so a diff byte can also lower an old one: 250 added to 10 gives 4.
        for (std::uint64_t i = 0; i < add; ++i) out[newPos + i] += old[oldPos + i];
        newPos += add;
        oldPos += add;
        if (const PatchError e = extra->Read({out + newPos, std::size_t(copy)});
            e != PatchError::None)
            return fail(e);
        newPos += copy;
        // The old file's place may move anywhere from its start to its end, and no further.
        const std::uint64_t distance = seek < 0 ? 0 - std::uint64_t(seek) : std::uint64_t(seek);
        // The distance is negated as unsigned, which is defined even for the most negative seek.
        // With oldPos 10 in an old file of 12 bytes, seeks from -10 to 2 pass.
        if (seek < 0 ? distance > oldPos : distance > old.size() - oldPos)
            return fail(PatchError::OutsideFile);
        oldPos = seek < 0 ? oldPos - distance : oldPos + distance;
    }
    for (StreamReader* stream : {control.get(), diff.get(), extra.get()}) {
        if (const PatchError e = stream->Finish(); e != PatchError::None) return fail(e);
    }
    // Entries can be valid and still add up to less than newSize; the rest of the output would be
    // the zeros from resize.
    if (newPos != h.newSize) return fail(PatchError::WrongSizes);
    return result;
}

}  // namespace qv::patch
