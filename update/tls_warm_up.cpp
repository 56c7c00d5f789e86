#include "update/tls_warm_up.h"

#include "platform/shared_library.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

namespace qv {

void WarmUpTls() {
    // libcurl has loaded both already; opening them again only finds them.
    const SharedLibrary ssl = SharedLibrary::Open("ssl", 3);
    const SharedLibrary crypto = SharedLibrary::Open("crypto", 3);

    decltype(&::TLS_client_method) clientMethod = nullptr;
    decltype(&::SSL_CTX_new) newContext = nullptr;
    decltype(&::SSL_CTX_free) freeContext = nullptr;
    ssl.Resolve(clientMethod, "TLS_client_method");
    ssl.Resolve(newContext, "SSL_CTX_new");
    ssl.Resolve(freeContext, "SSL_CTX_free");
    decltype(&::RAND_bytes) randomBytes = nullptr;
    decltype(&::EVP_KDF_fetch) fetchKdf = nullptr;
    decltype(&::EVP_KDF_free) freeKdf = nullptr;
    decltype(&::EVP_KEYEXCH_fetch) fetchKeyExchange = nullptr;
    decltype(&::EVP_KEYEXCH_free) freeKeyExchange = nullptr;
    decltype(&::EVP_MAC_fetch) fetchMac = nullptr;
    decltype(&::EVP_MAC_free) freeMac = nullptr;
    crypto.Resolve(randomBytes, "RAND_bytes");
    crypto.Resolve(fetchKdf, "EVP_KDF_fetch");
    crypto.Resolve(freeKdf, "EVP_KDF_free");
    crypto.Resolve(fetchKeyExchange, "EVP_KEYEXCH_fetch");
    crypto.Resolve(freeKeyExchange, "EVP_KEYEXCH_free");
    crypto.Resolve(fetchMac, "EVP_MAC_fetch");
    crypto.Resolve(freeMac, "EVP_MAC_free");

    // A context loads the ciphers, digests, key types, signatures and groups TLS offers.
    freeContext(newContext(clientMethod()));
    // The generator behind every handshake's random values is seeded once.
    unsigned char byte = 0;
    (void)randomBytes(&byte, 1);
    // The first look-up of a kind of algorithm builds the table for the whole kind; these are
    // the kinds a handshake needs beyond the context's: key derivation, key exchange and MACs.
    freeKdf(fetchKdf(nullptr, "HKDF", nullptr));
    freeKeyExchange(fetchKeyExchange(nullptr, "X25519", nullptr));
    freeMac(fetchMac(nullptr, "HMAC", nullptr));
}

}  // namespace qv
