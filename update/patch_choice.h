#pragma once
// Which listed patch, if any, makes a listing entry's file from the copy the player has. Pure:
// the caller has the local file's digest from the digest thread.

#include "platform/sha256.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qv {

/// One patch as the listing names it in an entry's "Patches".
struct ListedPatch {
    std::string from;    ///< the old file's SHA-256, as listed
    std::string name;    ///< where it lies inside the listed folder ("patches/...")
    std::string length;  ///< its Length, as listed
    std::string sha256;  ///< its own SHA-256, as listed
};

/// A patch to fetch: its address inside the listed folder, its size and digest, and the
/// digest of the file it applies to.
struct ChosenPatch {
    std::string name;
    std::int64_t length = 0;
    Sha256Digest sha256{};
    Sha256Digest from{};  ///< the file it applies to
    bool operator==(const ChosenPatch&) const = default;
};

/// The first listed patch whose From is `local` and that can be fetched and trusted: a name
/// of one plain file below "patches/", a Length from 1 to `entryLength` (a patch larger than
/// the file it makes saves nothing), and digests of 64 hexadecimal digits. nullopt when none
/// is: the full file is downloaded then.
std::optional<ChosenPatch> ChoosePatch(std::span<const ListedPatch> patches,
                                       const Sha256Digest& local, std::int64_t entryLength);

}  // namespace qv
