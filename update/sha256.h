#pragma once
// SHA-256 digests of downloads and local files, and the listing's spelling of one.

#include "platform/sha256.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv {

/// The digest spelled by exactly 64 hexadecimal digits (either case); nullopt for any other text.
std::optional<Sha256Digest> ReadSha256Hex(std::string_view text);

/// The digest as 64 lower-case hexadecimal digits, as ReadSha256Hex reads it back.
std::string Sha256Hex(const Sha256Digest& digest);

}  // namespace qv
