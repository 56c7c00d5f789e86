#pragma once
// The few OpenSSL functions that digests and listing signatures use, taken from libcrypto when
// they are first needed, so that its loading is not on the way to the first painted window.

#include <openssl/evp.h>

#include <memory>

namespace qv::crypto {

struct Functions {
    decltype(&::EVP_MD_CTX_new) MD_CTX_new;
    decltype(&::EVP_MD_CTX_free) MD_CTX_free;
    decltype(&::EVP_sha256) sha256;
    decltype(&::EVP_DigestInit_ex) DigestInit_ex;
    decltype(&::EVP_DigestUpdate) DigestUpdate;
    decltype(&::EVP_DigestFinal_ex) DigestFinal_ex;
    decltype(&::EVP_PKEY_new_raw_public_key) PKEY_new_raw_public_key;
    decltype(&::EVP_PKEY_free) PKEY_free;
    decltype(&::EVP_DigestVerifyInit) DigestVerifyInit;
    decltype(&::EVP_DigestVerify) DigestVerify;
};

/// The functions; loads the library on the first call. Throws qv::Exception (kind Os) when it
/// cannot be loaded; a later call tries again.
const Functions& Library();

// A key or context exists only once the library was loaded, so these find it loaded.
struct MdContextFree {
    void operator()(EVP_MD_CTX* context) const noexcept { Library().MD_CTX_free(context); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const noexcept { Library().PKEY_free(key); }
};
/// The one owner of a digest context, and of a key.
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextFree>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

}  // namespace qv::crypto
