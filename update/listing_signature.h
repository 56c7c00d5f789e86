#pragma once
// The detached Ed25519 signature that the publisher puts beside the listing.

#include <string_view>

namespace qv {

/// True when `signatureText` (the signature's 64 bytes in base64 on one line, a line break at
/// its end allowed) is a valid Ed25519 signature of exactly `listing` by `publicKey` (32 raw
/// bytes). Any malformed input gives false.
bool ListingSignatureVerifies(std::string_view listing, std::string_view signatureText,
                              std::string_view publicKey);

}  // namespace qv
