/*
 * Walks the listed patches in order and returns the first one whose old-file digest equals the
 * local file's and whose length, own digest and name all pass. An entry that fails a test is
 * skipped, so a later entry for the same old file can still be chosen.
 */
#include "update/patch_choice.h"

#include "update/sha256.h"
#include "update/whole_number.h"

#include <algorithm>
#include <string_view>

namespace qv {
namespace {

constexpr std::string_view kPatchFolder = "patches/";

// A name the download address carries as it stands, and that stays inside patches/.
bool PlainPatchName(std::string_view name) {
    if (!name.starts_with(kPatchFolder)) return false;
    const std::string_view file = name.substr(kPatchFolder.size());
    // Both dot names consist of allowed characters, so the character test below would let them
    // through. A slash is not allowed there, which refuses patches/a/b.
    if (file.empty() || file == "." || file == "..") return false;
    return std::all_of(file.begin(), file.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

}  // namespace

std::optional<ChosenPatch> ChoosePatch(std::span<const ListedPatch> patches,
                                       const Sha256Digest& local, std::int64_t entryLength) {
    for (const ListedPatch& patch : patches) {
        const std::optional<Sha256Digest> from = ReadSha256Hex(patch.from);
        if (!from || *from != local) continue;
        const std::optional<std::int64_t> length = ReadWholeNumber64(patch.length);
        const std::optional<Sha256Digest> digest = ReadSha256Hex(patch.sha256);
        if (!length || *length < 1 || *length > entryLength || !digest ||
            !PlainPatchName(patch.name))
            continue;
        return ChosenPatch{patch.name, *length, *digest, local};
    }
    return std::nullopt;
}

}  // namespace qv
