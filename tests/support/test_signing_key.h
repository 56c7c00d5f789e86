#pragma once
// Ed25519 keys made on the spot for tests that sign what the launcher verifies.

#include <openssl/evp.h>

#include <memory>
#include <string>

namespace qv::test {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

inline Key NewKey() {
    return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
}

/// The key's 32 raw public bytes.
inline std::string PublicKeyOf(const Key& key) {
    std::string raw(32, '\0');
    std::size_t size = raw.size();
    EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &size);
    return raw;
}

/// The signature of `message` in standard base64 with padding.
inline std::string SignBase64(const Key& key, const std::string& message) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char signature[64];
    std::size_t size = sizeof signature;
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get());
    EVP_DigestSign(ctx.get(), signature, &size,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    unsigned char text[89];
    EVP_EncodeBlock(text, signature, 64);
    return std::string(reinterpret_cast<const char*>(text), 88);
}

}  // namespace qv::test
