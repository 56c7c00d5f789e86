#pragma once
// SHA-256 digests of downloads and local files, and the listing's spelling of one.

#include "platform/sha256.h"

#include <optional>
#include <string_view>

namespace qv {

/// The digest spelled by exactly 64 hexadecimal digits (either case); nullopt for any other text.
std::optional<Sha256Digest> ReadSha256Hex(std::string_view text);

}  // namespace qv
