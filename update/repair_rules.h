#pragma once
// When the listed digest of a file, and not its size or date, calls for a download.

#include "update/sha256.h"

#include <cstdint>
#include <optional>

namespace qv {

/// How far the remembered date may lie ahead of the local clock (clocks and zones drift).
inline constexpr std::int64_t kRememberedDateSlackMs = 24 * 60 * 60 * 1000;

/// The remembered date (`parsed`, nullopt when it is no date) as the decisions take it, with
/// the local clock at `nowMs` (ms since 1970 UTC): a date more than a day ahead of the clock
/// counts as none, since no download can have happened then and kept it would hold off every
/// update for ever; the size and digest decide instead.
std::optional<std::int64_t> UsableRememberedInstant(std::optional<std::int64_t> parsed,
                                                    std::int64_t nowMs);

/// Whether the main launcher's digest is to be compared at all: the entry lists a well-formed
/// digest, and either no date is remembered (the size alone cannot tell a damaged file, or
/// another build of the same size) or the remembered date names the same instant as the
/// entry's. A listed date older than the remembered one is a server gone back, never followed;
/// a later one already calls for a download by the date.
bool LauncherDigestDecides(const std::optional<Sha256Digest>& listed,
                           std::optional<std::int64_t> rememberedInstant,
                           std::int64_t listedInstant);

/// True when the main launcher there must be downloaded again although its date is current
/// or no date decides: its digest (`local`; nullopt when it could not be read) differs from the
/// listed one. A file that cannot be read is left alone: nothing shows that it is damaged.
bool NeedsRepair(const std::optional<Sha256Digest>& listed,
                 std::optional<std::int64_t> rememberedInstant, std::int64_t listedInstant,
                 const std::optional<Sha256Digest>& local);

/// Whether a utility file there of `localSize` bytes must have its digest compared: its size
/// matches the listed one and the entry lists a well-formed digest.
bool UtilityDigestDecides(const std::optional<Sha256Digest>& listed, std::int64_t localSize,
                          std::int64_t listedSize);

/// True when a utility file must be downloaded: it is missing, its size differs from the
/// listed one, or the entry lists a digest and the file's (`local`; nullopt when it could not
/// be read) is another.
bool NeedsUtilityDownload(bool present, std::int64_t localSize, std::int64_t listedSize,
                          const std::optional<Sha256Digest>& listed,
                          const std::optional<Sha256Digest>& local);

}  // namespace qv
