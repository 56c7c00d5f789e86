/*
 * Checks the downloaded patch against its listing, reads the local file into memory, applies the
 * patch and checks the result against the listed size and digest. Each step runs only when the one
 * before it succeeded, and the first failure is returned with no bytes. PatchedFailureText puts
 * that outcome into words.
 */
#include "update/patched_download.h"

#include "platform/error.h"
#include "platform/file_reader.h"
#include "platform/sha256.h"
#include "update/patch_apply.h"

#include <optional>

namespace qv {
namespace {

// A failure to hash becomes nullopt, which compares unequal to any digest, so BuildFromPatch
// treats such a patch as not the listed one.
std::optional<Sha256Digest> DigestOf(std::span<const std::uint8_t> bytes) {
    try {
        Sha256 digest;
        digest.Update(bytes.data(), bytes.size());
        return digest.Finish();
    } catch (const Exception&) {
        return std::nullopt;
    }
}

// The whole file, when it can be read and is no larger than a patch is applied to.
std::optional<std::vector<std::uint8_t>> ReadLocal(const std::string& path) {
    std::optional<FileReader> reader = FileReader::Open(path);
    // The size is tested before the buffer is made from it: a negative one would turn into a huge
    // unsigned count.
    if (!reader || reader->identity().size < 0 ||
        std::uint64_t(reader->identity().size) > patch::kMaxFileSize)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(std::size_t(reader->identity().size));
    std::size_t done = 0;
    for (;;) {
        const std::size_t room = bytes.size() - done;
        if (room == 0) {
            // A file that grew since it was opened is not the one hashed.
            char extra = 0;
            const std::optional<std::size_t> more = reader->Read(&extra, 1);
            if (!more || *more != 0) return std::nullopt;
            return bytes;
        }
        // A read may bring fewer bytes than asked for, hence the loop. Zero bytes while room is
        // left means the file has shrunk since it was opened.
        const std::optional<std::size_t> n =
            reader->Read(reinterpret_cast<char*>(bytes.data() + done), room);
        if (!n || *n == 0) return std::nullopt;
        done += *n;
    }
}

}  // namespace

PatchedBuild BuildFromPatch(const std::string& localPath, const ChosenPatch& chosen,
                            std::span<const std::uint8_t> patch,
                            const DownloadExpectation& expected) {
    PatchedBuild build;
    // The length is compared first, so a patch of the wrong size is refused without being hashed.
    if (std::int64_t(patch.size()) != chosen.length || DigestOf(patch) != chosen.sha256) {
        build.failure = PatchedFailure::PatchNotAsListed;
        return build;
    }
    const std::optional<std::vector<std::uint8_t>> old = ReadLocal(localPath);
    if (!old) {
        build.failure = PatchedFailure::LocalUnreadable;
        return build;
    }
    patch::PatchBytes input(patch);
    // The old file is not hashed again here; chosen.from stands for its digest. If the file has
    // changed since that was taken, the check of the result below is what decides.
    patch::PatchResult applied = patch::ApplyPatch(*old, chosen.from, input);
    if (applied.error != patch::PatchError::None) {
        build.failure = PatchedFailure::NotApplied;
        build.patchError = applied.error;
        return build;
    }
    // Only a result the listing vouches for by size and digest may stand for a download.
    if (!expected.size || !expected.sha256 ||
        !MatchesExpectation(expected, std::int64_t(applied.bytes.size()),
                            DigestOf(applied.bytes))) {
        build.failure = PatchedFailure::ResultNotAsListed;
        return build;
    }
    // The only place that fills bytes, after each check has passed.
    build.bytes = std::move(applied.bytes);
    return build;
}

std::string PatchedFailureText(const PatchedBuild& build) {
    switch (build.failure) {
        case PatchedFailure::None:
            return "the patch made the listed file";
        case PatchedFailure::PatchNotAsListed:
            return "the patch is not the one listed";
        case PatchedFailure::LocalUnreadable:
            return "the file there cannot be patched";
        case PatchedFailure::NotApplied:
            return std::string("the patch does not apply: ") +
                   patch::PatchErrorName(build.patchError);
        case PatchedFailure::ResultNotAsListed:
            return "the patched file is not the listed one";
    }
    return "the patch failed";
}

}  // namespace qv
