/*
 * Turns two builds into one patch. DiffStreams walks the new build, looks for matches in a suffix
 * array of the old one, and splits the new bytes into regions that resemble an old region and
 * bytes that do not. The first go to the diff stream as byte differences, the others to the extra
 * stream as they are, while the control stream tells how many of each to take and how far to move
 * in the old build. EncodePatch compresses the three and puts their sizes and both digests in
 * front.
 */
#include "tools/qvpublish/patch_writer.h"

#include "platform/error.h"
#include "tools/qvpublish/openssl_holders.h"
#include "update/patch_format.h"

#include <divsufsort.h>
#include <zlib.h>

#include <algorithm>
#include <string>

namespace qv::publish {
namespace {

using Bytes = std::span<const std::uint8_t>;

std::int64_t MatchLength(Bytes a, Bytes b) {
    const std::size_t n = std::min(a.size(), b.size());
    return std::mismatch(a.begin(), a.begin() + std::ptrdiff_t(n), b.begin()).first - a.begin();
}

// The longest match of `target`'s start among the old file's suffixes, by binary search over
// the suffix array; its place in `pos`.
std::int64_t Search(const std::vector<saidx_t>& suffixes, Bytes old, Bytes target,
                    std::int64_t& pos) {
    std::int64_t low = 0;
    std::int64_t high = std::int64_t(suffixes.size()) - 1;
    // An empty old build has no suffixes; matches of length 0 then send the whole new build to the
    // extra stream.
    if (high < 0) {
        pos = 0;
        return 0;
    }
    // Narrows the range to two neighbours and measures both, since the sort order tells on which
    // side the target lies, not which side shares more with it.
    while (high - low >= 2) {
        const std::int64_t mid = low + (high - low) / 2;
        const Bytes suffix = old.subspan(std::size_t(suffixes[std::size_t(mid)]));
        // Compared up to the first difference only: a full-length compare of long matches
        // (as a checked memcmp makes) costs the length of the file at every step.
        const std::size_t same = std::size_t(MatchLength(suffix, target));
        const bool before =
            same < std::min(suffix.size(), target.size()) && suffix[same] < target[same];
        if (before)
            low = mid;
        else
            high = mid;
    }
    const std::int64_t atLow = suffixes[std::size_t(low)];
    const std::int64_t atHigh = suffixes[std::size_t(high)];
    const std::int64_t lowLength = MatchLength(old.subspan(std::size_t(atLow)), target);
    const std::int64_t highLength = MatchLength(old.subspan(std::size_t(atHigh)), target);
    pos = lowLength > highLength ? atLow : atHigh;
    return std::max(lowLength, highLength);
}

std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& bytes) {
    // compressBound allows for the worst case, so the output fits whatever the bytes are;
    // compress2 then sets size to the length used.
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, bytes.data(), uLong(bytes.size()), 9) != Z_OK)
        throw Exception(ErrorKind::Format, "cannot compress a patch stream");
    packed.resize(size);
    return packed;
}

}  // namespace

void AppendControl(std::vector<std::uint8_t>& control, std::uint64_t add, std::uint64_t copy,
                   std::int64_t seek) {
    const auto bytes = patch::EncodeControl({add, copy, seek});
    control.insert(control.end(), bytes.begin(), bytes.end());
}

PatchStreams DiffStreams(Bytes old, Bytes newer) {
    // Tested before the sizes are turned into saidx_t, the index type of libdivsufsort.
    if (old.size() > patch::kMaxFileSize || newer.size() > patch::kMaxFileSize) {
        throw Exception(ErrorKind::Format, "a patch is made only for files of up to " +
                                               std::to_string(patch::kMaxFileSize >> 20) + " MiB");
    }
    std::vector<saidx_t> suffixes(old.size());
    if (!old.empty() && divsufsort(old.data(), suffixes.data(), saidx_t(old.size())) != 0)
        throw Exception(ErrorKind::Format, "cannot sort the old build's suffixes");

    const auto oldSize = std::int64_t(old.size());
    const auto newSize = std::int64_t(newer.size());
    PatchStreams streams;
    streams.diff.reserve(newer.size());
    // A control entry with nothing to add or copy only moves; its move joins the one before.
    std::int64_t pendingSeek = 0;
    bool anyEntry = false;
    const auto emit = [&](std::int64_t add, std::int64_t copy, std::int64_t seek) {
        // For example (10, 0, 5), (0, 0, -3), (4, 2, 0) become (10, 0, 2), (4, 2, 0). An empty
        // first entry is still written, as no earlier one can take its move; a move left over at
        // the end is dropped, since nothing is read after it.
        if (add == 0 && copy == 0 && anyEntry) {
            pendingSeek += seek;
            return;
        }
        if (anyEntry) {
            // The moves of the entries left out join the previous entry's.
            const auto last = streams.control.end() - patch::kControlEntrySize;
            patch::ControlEntry previous =
                patch::DecodeControl(std::span<const std::uint8_t, patch::kControlEntrySize>(
                    &*last, patch::kControlEntrySize));
            previous.seek += pendingSeek;
            const auto bytes = patch::EncodeControl(previous);
            std::copy(bytes.begin(), bytes.end(), last);
        }
        pendingSeek = 0;
        anyEntry = true;
        AppendControl(streams.control, std::uint64_t(add), std::uint64_t(copy), seek);
    };

    std::int64_t scan = 0, length = 0, pos = 0;
    // Where the last region starts in the new and the old build. lastOffset is old place minus new
    // place, so scan + lastOffset is the old byte that carrying on would use.
    std::int64_t lastScan = 0, lastPos = 0, lastOffset = 0;
    while (scan < newSize) {
        // Counts the bytes from scan to scan + length that carrying on at lastOffset gets right as
        // well. With a score of 12, a match of 20 is passed over and one of 21 ends the run.
        std::int64_t oldScore = 0;
        std::int64_t scoreAt = scan += length;
        for (; scan < newSize; ++scan) {
            length = Search(suffixes, old, newer.subspan(std::size_t(scan)), pos);
            for (; scoreAt < scan + length; ++scoreAt) {
                if (scoreAt + lastOffset < oldSize &&
                    old[std::size_t(scoreAt + lastOffset)] == newer[std::size_t(scoreAt)])
                    ++oldScore;
            }
            // A match as good as simply carrying on, or clearly better than it, ends the run.
            if ((length == oldScore && length != 0) || length > oldScore + 8) break;
            // scan is about to leave this byte behind, so it leaves the score too.
            if (scan + lastOffset < oldSize &&
                old[std::size_t(scan + lastOffset)] == newer[std::size_t(scan)])
                --oldScore;
        }
        // Carrying on does just as well here, so no entry is made and the scan skips the match. At
        // the end of the new build the last region must still be written.
        if (length == oldScore && scan != newSize) continue;

        // How far the previous match extends forwards, and the new one backwards.
        std::int64_t forward = 0;
        // Keeps the length at which matches most exceed mismatches. For same, different, same,
        // same the scores are 1, 0, 1, 2, so forward becomes 4 and the single difference is
        // bridged.
        for (std::int64_t i = 0, same = 0, best = 0;
             lastScan + i < scan && lastPos + i < oldSize;) {
            if (old[std::size_t(lastPos + i)] == newer[std::size_t(lastScan + i)]) ++same;
            ++i;
            if (same * 2 - i > best * 2 - forward) {
                best = same;
                forward = i;
            }
        }
        std::int64_t backward = 0;
        if (scan < newSize) {
            for (std::int64_t i = 1, same = 0, best = 0; scan >= lastScan + i && pos >= i; ++i) {
                if (old[std::size_t(pos - i)] == newer[std::size_t(scan - i)]) ++same;
                if (same * 2 - i > best * 2 - backward) {
                    best = same;
                    backward = i;
                }
            }
        }
        // Both extensions claim the same new bytes. The split gives the first of them to the
        // earlier match and the rest to the later: with an overlap of 10 and a split of 4, forward
        // loses 6 and backward 4, and the two meet without a gap.
        if (lastScan + forward > scan - backward) {
            const std::int64_t overlap = (lastScan + forward) - (scan - backward);
            std::int64_t same = 0, best = 0, split = 0;
            for (std::int64_t i = 0; i < overlap; ++i) {
                if (newer[std::size_t(lastScan + forward - overlap + i)] ==
                    old[std::size_t(lastPos + forward - overlap + i)])
                    ++same;
                if (newer[std::size_t(scan - backward + i)] == old[std::size_t(pos - backward + i)])
                    --same;
                if (same > best) {
                    best = same;
                    split = i + 1;
                }
            }
            forward += split - overlap;
            backward -= split;
        }
        for (std::int64_t i = 0; i < forward; ++i) {
            // The difference wraps modulo 256: a new 3 over an old 5 is stored as 254, and 5 + 254
            // gives 3 again. Equal bytes give 0, and long runs of zeros compress well.
            streams.diff.push_back(
                std::uint8_t(newer[std::size_t(lastScan + i)] - old[std::size_t(lastPos + i)]));
        }
        const std::int64_t copy = (scan - backward) - (lastScan + forward);
        for (std::int64_t i = 0; i < copy; ++i)
            streams.extra.push_back(newer[std::size_t(lastScan + forward + i)]);
        // After the add the old build has been read up to lastPos + forward; the seek leads from
        // there to the start of the next region.
        emit(forward, copy, (pos - backward) - (lastPos + forward));
        lastScan = scan - backward;
        lastPos = pos - backward;
        lastOffset = pos - scan;
    }
    return streams;
}

std::vector<std::uint8_t> EncodePatch(const PatchStreams& streams, std::uint64_t oldSize,
                                      const Sha256Digest& oldSha256, std::uint64_t newSize,
                                      const Sha256Digest& newSha256) {
    const std::vector<std::uint8_t> control = Deflate(streams.control);
    const std::vector<std::uint8_t> diff = Deflate(streams.diff);
    const std::vector<std::uint8_t> extra = Deflate(streams.extra);
    patch::PatchHeader header;
    header.oldSize = oldSize;
    header.newSize = newSize;
    header.oldSha256 = oldSha256;
    header.newSha256 = newSha256;
    // Each pair is the packed size, then the raw size. The streams follow in this order with
    // nothing between them, so the packed sizes are what separates them.
    header.control = {control.size(), streams.control.size()};
    header.diff = {diff.size(), streams.diff.size()};
    header.extra = {extra.size(), streams.extra.size()};
    const auto head = patch::EncodeHeader(header);
    std::vector<std::uint8_t> out(head.begin(), head.end());
    for (const auto* stream : {&control, &diff, &extra})
        out.insert(out.end(), stream->begin(), stream->end());
    return out;
}

Sha256Digest DigestOf(Bytes bytes) {
    EvpMdCtx ctx(EVP_MD_CTX_new());
    Sha256Digest digest{};
    unsigned int size = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) != 1 || size != digest.size())
        throw Exception(ErrorKind::Format, "cannot take a SHA-256 digest");
    return digest;
}

std::vector<std::uint8_t> MakePatch(Bytes old, Bytes newer) {
    return EncodePatch(DiffStreams(old, newer), old.size(), DigestOf(old), newer.size(),
                       DigestOf(newer));
}

}  // namespace qv::publish
