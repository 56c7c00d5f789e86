#pragma once
// Ed25519 keys made on the spot for tests that sign what the launcher verifies.

#include "tools/qvpublish/openssl_holders.h"

#include <openssl/evp.h>

#include <string>

namespace qv::test {

using Key = qv::publish::EvpPkey;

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
    const qv::publish::EvpMdCtx ctx(EVP_MD_CTX_new());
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
