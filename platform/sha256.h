#pragma once
// SHA-256 digests, computed piece by piece as the bytes arrive. Each platform brings its own
// implementation (platform/linux/openssl_sha256.cpp: libcrypto, opened when first needed).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv {

using Sha256Digest = std::array<std::uint8_t, 32>;

/// A running SHA-256.
class Sha256 {
  public:
    /// Throws qv::Exception when the digest cannot be set up (its library cannot be loaded,
    /// say); a later one tries again.
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    /// Adds bytes to the digest; throws qv::Exception on failure.
    void Update(const void* data, std::size_t size);
    /// The digest of every byte added; the object is spent afterwards.
    Sha256Digest Finish();

  private:
    struct State;  // the platform's running digest
    std::unique_ptr<State> state_;
};

}  // namespace qv
