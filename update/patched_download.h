#pragma once
// The new build of a file made from the copy the player has and a downloaded patch, checked
// as closely as a download is before anything is put in place.

#include "update/download_expectation.h"
#include "update/patch_choice.h"
#include "update/patch_format.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv {

enum class PatchedFailure {
    None,
    PatchNotAsListed,   ///< the patch's size or digest is not its entry's
    LocalUnreadable,    ///< the file there cannot be read, or is past the patches' cap
    NotApplied,         ///< the patch refused (see PatchedBuild::patchError)
    ResultNotAsListed,  ///< what it made is not the listed file
};

struct PatchedBuild {
    PatchedFailure failure = PatchedFailure::None;
    patch::PatchError patchError = patch::PatchError::None;
    std::vector<std::uint8_t> bytes;  ///< the new file; empty unless failure is None
};

/// Applies `patch` (the bytes downloaded for `chosen`) to the file `localPath`, taken to be the
/// one chosen.from names, and checks the result against `expected`, which must name the listed
/// size and digest. Never throws but for want of memory.
PatchedBuild BuildFromPatch(const std::string& localPath, const ChosenPatch& chosen,
                            std::span<const std::uint8_t> patch,
                            const DownloadExpectation& expected);

/// The failure as the trace tells it.
std::string PatchedFailureText(const PatchedBuild& build);

}  // namespace qv
