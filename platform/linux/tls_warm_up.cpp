#include "platform/linux/tls_warm_up.h"

#include "platform/shared_library.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace qv {
namespace {

// A P-256 public key, of no one: reading it sets up the decoders that reading the trust store
// and the server's certificates needs.
constexpr unsigned char kSamplePublicKey[] = {
    0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a,
    0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04, 0xbe, 0xd3, 0xf8, 0x0b, 0xd7,
    0xd7, 0x96, 0x4e, 0x61, 0xc7, 0x4c, 0xbf, 0xb2, 0x2f, 0x1a, 0xf2, 0x30, 0x21, 0x9e, 0x17, 0x9f,
    0x9f, 0x84, 0xf2, 0x28, 0xd4, 0x1c, 0x59, 0xed, 0xf0, 0x57, 0xdd, 0xbc, 0x1c, 0x61, 0x5c, 0x2a,
    0x22, 0x90, 0x4b, 0x87, 0x71, 0x38, 0x63, 0xb5, 0xfd, 0x6a, 0xc4, 0x32, 0x78, 0xff, 0x76, 0x62,
    0xa0, 0xa0, 0xe0, 0x71, 0xc8, 0x88, 0xe3, 0x05, 0x98, 0xd8, 0xa1};

template <typename FunctionPointer>
FunctionPointer Symbol(const SharedLibrary& library, const char* name) {
    FunctionPointer function = nullptr;
    library.Resolve(function, name);
    return function;
}

}  // namespace

void WarmUpTls() {
    // libcurl has loaded both already; opening them again only finds them.
    const SharedLibrary ssl = SharedLibrary::Open("ssl", 3);
    const SharedLibrary crypto = SharedLibrary::Open("crypto", 3);

    const auto clientMethod = Symbol<decltype(&::TLS_client_method)>(ssl, "TLS_client_method");
    const auto newContext = Symbol<decltype(&::SSL_CTX_new)>(ssl, "SSL_CTX_new");
    const auto freeContext = Symbol<decltype(&::SSL_CTX_free)>(ssl, "SSL_CTX_free");
    const auto randomBytes = Symbol<decltype(&::RAND_bytes)>(crypto, "RAND_bytes");
    const auto fetchKdf = Symbol<decltype(&::EVP_KDF_fetch)>(crypto, "EVP_KDF_fetch");
    const auto freeKdf = Symbol<decltype(&::EVP_KDF_free)>(crypto, "EVP_KDF_free");
    const auto fetchKeyExchange =
        Symbol<decltype(&::EVP_KEYEXCH_fetch)>(crypto, "EVP_KEYEXCH_fetch");
    const auto freeKeyExchange = Symbol<decltype(&::EVP_KEYEXCH_free)>(crypto, "EVP_KEYEXCH_free");
    const auto fetchMac = Symbol<decltype(&::EVP_MAC_fetch)>(crypto, "EVP_MAC_fetch");
    const auto freeMac = Symbol<decltype(&::EVP_MAC_free)>(crypto, "EVP_MAC_free");
    const auto readPublicKey = Symbol<decltype(&::d2i_PUBKEY)>(crypto, "d2i_PUBKEY");
    const auto freeKey = Symbol<decltype(&::EVP_PKEY_free)>(crypto, "EVP_PKEY_free");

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
    const unsigned char* key = kSamplePublicKey;
    freeKey(readPublicKey(nullptr, &key, long(sizeof kSamplePublicKey)));
}

}  // namespace qv
