#pragma once
// Strict base64 (RFC 4648 alphabet, "+" and "/"), as keys are written in settings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// The bytes `text` encodes; nullopt for any character outside the alphabet or padding that
/// does not end the text or bring it to a multiple of four. Padding may be left out.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);

/// Standard base64 with padding, as DecodeBase64 reads it back.
std::string EncodeBase64(std::string_view bytes);

}  // namespace qv
