/*
 * Frees each EVP_MD_CTX, EVP_PKEY and BIO through its matching OpenSSL call when the unique_ptr
 * holding it goes out of scope, so an early return or a throw leaks none of them.
 */
#pragma once
// One owner for each OpenSSL object qvpublish uses.

#include <openssl/bio.h>
#include <openssl/evp.h>

#include <memory>

namespace qv::publish {

struct EvpMdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};
struct EvpPkeyFree {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct BioFree {
    void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};

using EvpMdCtx = std::unique_ptr<EVP_MD_CTX, EvpMdCtxFree>;
using EvpPkey = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

}  // namespace qv::publish
