#pragma once
// Ed25519 signature checks. Each platform brings its own implementation
// (platform/linux/openssl_ed25519.cpp: libcrypto, opened when first needed).

#include <cstdint>
#include <span>
#include <string_view>

namespace qv {

/// True when `signature` is a good Ed25519 signature of `message`, whole, by `publicKey`.
/// False for anything else, a key that is no curve point or a library that cannot be loaded
/// included: what cannot be checked is not trusted.
bool VerifyEd25519(std::span<const std::uint8_t, 32> publicKey, std::string_view message,
                   std::span<const std::uint8_t, 64> signature);

}  // namespace qv
