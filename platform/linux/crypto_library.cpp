/*
 * Fills a table of OpenSSL function pointers from the shared library on first use and hands out
 * that same table from then on.
 */
#include "platform/linux/crypto_library.h"

#include "platform/shared_library.h"

namespace qv::crypto {
namespace {

struct Loaded {
    // The pointers are valid only while the library stays loaded, so the two are kept together.
    SharedLibrary library;
    Functions functions{};
};

Loaded Load() {
    Loaded loaded{SharedLibrary::Open("crypto", 3)};
    const SharedLibrary& from = loaded.library;
    Functions& f = loaded.functions;
    from.Resolve(f.MD_CTX_new, "EVP_MD_CTX_new");
    from.Resolve(f.MD_CTX_free, "EVP_MD_CTX_free");
    from.Resolve(f.sha256, "EVP_sha256");
    from.Resolve(f.DigestInit_ex, "EVP_DigestInit_ex");
    from.Resolve(f.DigestUpdate, "EVP_DigestUpdate");
    from.Resolve(f.DigestFinal_ex, "EVP_DigestFinal_ex");
    from.Resolve(f.PKEY_new_raw_public_key, "EVP_PKEY_new_raw_public_key");
    from.Resolve(f.PKEY_free, "EVP_PKEY_free");
    from.Resolve(f.DigestVerifyInit, "EVP_DigestVerifyInit");
    from.Resolve(f.DigestVerify, "EVP_DigestVerify");
    return loaded;
}

}  // namespace

// Threads that arrive during the first call wait for it. If Load throws, the static stays
// uninitialised, which is what lets a later call try again.
const Functions& Library() {
    // Loaded once and kept to the end: contexts and keys may outlive any one use.
    static const Loaded loaded = Load();
    return loaded.functions;
}

}  // namespace qv::crypto
