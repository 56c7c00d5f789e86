/*
 * Decides from sizes, dates and digests already at hand whether a file must be downloaded; nothing
 * is read or hashed here. The two DigestDecides functions tell whether a local digest matters at
 * all, and the two Needs functions apply the same conditions, so both answers agree. A missing
 * local digest never calls for a download by itself.
 */
#include "update/repair_rules.h"

namespace qv {

std::optional<std::int64_t> UsableRememberedInstant(std::optional<std::int64_t> parsed,
                                                    std::int64_t nowMs) {
    // The slack itself still counts: a date 86400000 ms ahead is kept, one of 86400001 is dropped.
    if (!parsed || *parsed - nowMs > kRememberedDateSlackMs) return std::nullopt;
    return parsed;
}

bool LauncherDigestDecides(const std::optional<Sha256Digest>& listed,
                           std::optional<std::int64_t> rememberedInstant,
                           std::int64_t listedInstant) {
    return listed.has_value() && (!rememberedInstant || *rememberedInstant == listedInstant);
}

bool NeedsRepair(const std::optional<Sha256Digest>& listed,
                 std::optional<std::int64_t> rememberedInstant, std::int64_t listedInstant,
                 const std::optional<Sha256Digest>& local) {
    return LauncherDigestDecides(listed, rememberedInstant, listedInstant) && local.has_value() &&
           *local != *listed;
}

bool UtilityDigestDecides(const std::optional<Sha256Digest>& listed, std::int64_t localSize,
                          std::int64_t listedSize) {
    return listed.has_value() && localSize == listedSize;
}

bool NeedsUtilityDownload(bool present, std::int64_t localSize, std::int64_t listedSize,
                          const std::optional<Sha256Digest>& listed,
                          const std::optional<Sha256Digest>& local) {
    // Past this line the file is present and of the listed size, so only its content can still
    // differ.
    if (!present || localSize != listedSize) return true;
    // A file of the right size that cannot be read shows nothing wrong; it is left alone.
    return UtilityDigestDecides(listed, localSize, listedSize) && local.has_value() &&
           *local != *listed;
}

}  // namespace qv
