#pragma once
// SHA-256 digests of downloads, computed piece by piece as the bytes arrive.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX

namespace qv {

using Sha256Digest = std::array<std::uint8_t, 32>;

/// The digest spelled by exactly 64 hexadecimal digits (either case); nullopt for any other text.
std::optional<Sha256Digest> ReadSha256Hex(std::string_view text);

/// A running SHA-256 over OpenSSL's EVP interface (libcrypto is loaded by the first one).
class Sha256 {
  public:
    /// Throws qv::Exception when the digest cannot be set up.
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    /// Adds bytes to the digest; throws qv::Exception on failure.
    void Update(const void* data, std::size_t size);
    /// The digest of every byte added; the object is spent afterwards.
    Sha256Digest Finish();

  private:
    struct ContextDeleter {
        void operator()(evp_md_ctx_st* context) const noexcept;
    };
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> context_;
};

}  // namespace qv
