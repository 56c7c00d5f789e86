#pragma once
// The publisher's Ed25519 key: made once, kept private, used to sign each listing it writes.
// Launchers hold only the public key, so a mirror that is broken into cannot forge a listing.

#include "tools/qvpublish/content_checks.h"
#include "tools/qvpublish/openssl_holders.h"

#include <span>
#include <string>
#include <string_view>

namespace qv::publish {

/// Standard base64 with padding, on one line.
std::string Base64(std::span<const unsigned char> bytes);

/// An Ed25519 private key loaded from its PEM file.
class SigningKey {
  public:
    /// Makes a new key pair and writes the private key to `path` as PEM, mode 0600. Refuses
    /// an existing path of any kind, so a key is never overwritten.
    /// Throws qv::Exception (Os for file errors, Format for OpenSSL failures).
    static SigningKey Generate(const std::string& path);
    /// Reads the PEM private key at `path`. Throws qv::Exception when it cannot be read or is
    /// not an unencrypted Ed25519 key.
    static SigningKey Load(const std::string& path);

    /// The 32 raw public key bytes in base64: the text the launcher is given.
    std::string PublicKeyBase64() const;
    /// The detached Ed25519 signature of `message` (64 bytes), in base64.
    std::string SignBase64(std::string_view message) const;
    /// The private key's 32 bytes, to recognise copies of them; never put in a message.
    KeySeed Seed() const;
    /// True when `signatureBase64` is this key's signature of `message`.
    bool Verifies(std::string_view message, std::string_view signatureBase64) const;

  private:
    explicit SigningKey(EvpPkey key) : key_(std::move(key)) {}
    EvpPkey key_;
};

}  // namespace qv::publish
