#pragma once
// When the listed digest of a file, and not its size or date, calls for a download.

#include "update/sha256.h"

#include <cstdint>
#include <optional>

namespace qv {

/// Whether the main launcher's digest is to be compared at all: the entry lists a well-formed
/// digest and the date remembered from the last download names the same instant as the
/// entry's. A listed date older than the remembered one is a server gone back, never followed;
/// a later one already calls for a download by the date.
bool LauncherDigestDecides(const std::optional<Sha256Digest>& listed,
                           std::optional<std::int64_t> rememberedInstant,
                           std::int64_t listedInstant);

/// True when the main launcher there must be downloaded again although its date is current:
/// its digest (`local`; nullopt when it could not be read) differs from the listed one. A file
/// that cannot be read is left alone: nothing shows that it is damaged.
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
