#include "update/listing_signature.h"

#include "platform/error.h"
#include "update/crypto_library.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qv {
namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kSignatureSize = 64;

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Standard base64 with its padding, nothing else: no white space, no other alphabet.
std::optional<std::string> DecodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const int value = Base64Value(text[i]);
        if (value < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            out += static_cast<char>(bits >> 16);
            out += static_cast<char>(bits >> 8);
            out += static_cast<char>(bits);
            bits = 0;
            count = 0;
        }
    }
    if (count == 2) {
        out += static_cast<char>(bits >> 4);
    } else if (count == 3) {
        out += static_cast<char>(bits >> 10);
        out += static_cast<char>(bits >> 2);
    }
    return out;
}

// A key or context exists only once the library was loaded, so these find it loaded.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const noexcept { crypto::Library().PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const noexcept { crypto::Library().MD_CTX_free(context); }
};

bool Verifies(const crypto::Functions& evp, std::string_view listing, const std::string& signature,
              std::string_view publicKey) {
    const std::unique_ptr<EVP_PKEY, KeyDeleter> key(evp.PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
        publicKey.size()));
    const std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(evp.MD_CTX_new());
    if (!key || !context ||
        evp.DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // Ed25519 signs the message whole, in one call.
    return evp.DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(),
                            reinterpret_cast<const unsigned char*>(listing.data()),
                            listing.size()) == 1;
}

}  // namespace

bool ListingSignatureVerifies(std::string_view listing, std::string_view signatureText,
                              std::string_view publicKey) {
    if (signatureText.ends_with('\n')) signatureText.remove_suffix(1);
    if (signatureText.ends_with('\r')) signatureText.remove_suffix(1);
    const std::optional<std::string> signature = DecodeBase64(signatureText);
    if (!signature || signature->size() != kSignatureSize || publicKey.size() != kKeySize) {
        return false;
    }
    try {
        return Verifies(crypto::Library(), listing, *signature, publicKey);
    } catch (const Exception&) {
        return false;  // without the library nothing can be verified, so nothing is trusted
    }
}

}  // namespace qv
