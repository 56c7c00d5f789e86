#pragma once
// The patches a publish serves for qv.exe and sk4d.dll: one from each of the last builds
// published (the history beside the release folder) to the new build, each checked by
// applying it, and kept only when it saves enough against the gzip copy.

#include "tools/qvpublish/listing_format.h"
#include "tools/qvpublish/staged_file.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv::publish {

/// A patch is worth its own download when it is at most half the gzip copy of the full file;
/// a larger one is hardly cheaper, and the launcher would pay for applying it as well.
inline bool PatchWorthPublishing(std::uint64_t patchSize, std::uint64_t gzipSize) {
    return patchSize * 2 <= gzipSize;
}

/// The operator's line for one patch: its size against the full and the gzip file.
std::string PatchReport(const std::string& objectName, const std::string& from,
                        std::uint64_t patchSize, std::uint64_t fullSize, std::uint64_t gzipSize,
                        bool published);

/// The served name of the patch from `from` to `to`, inside launcher/.
std::string PatchNameFor(const std::string& from, const std::string& to);

/// True for a name that PatchNameFor gives, less its "patches/".
bool IsPatchFileName(const std::string& name);

/// What a publish writes for one patched file, staged but not yet in place.
struct PatchedFile {
    std::vector<PatchRef> patches;          ///< for the listing entry, newest source first
    std::vector<StagedFile> servedPatches;  ///< into launcher/patches/
    std::vector<StagedFile> history;        ///< the new build and the order, into the history
    std::vector<std::string> prune;         ///< history files to remove once all is in place
    std::vector<std::string> reports;
};

/// Makes the patches of `entry` (whose content is `newBytes`) from the builds in
/// `historyFolder`, and, when the history does not hold it yet, from the build the served
/// folder holds now (`previousSha256`, the listing being replaced): a service that published
/// before it kept a history still gets patches on its next publish. A patch already served
/// under its name is taken again when it still applies. Throws qv::Exception.
PatchedFile PreparePatches(const std::string& served, const std::string& historyFolder,
                           const ListingEntry& entry, std::span<const std::uint8_t> newBytes,
                           const std::optional<std::string>& previousSha256);

}  // namespace qv::publish
