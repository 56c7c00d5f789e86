#include "platform/ed25519.h"

#include "platform/error.h"
#include "platform/linux/crypto_library.h"

#include <memory>

namespace qv {
namespace {

bool Verifies(const crypto::Functions& evp, std::span<const std::uint8_t, 32> publicKey,
              std::string_view message, std::span<const std::uint8_t, 64> signature) {
    const crypto::Key key(
        evp.PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    const crypto::MdContext context(evp.MD_CTX_new());
    if (!key || !context ||
        evp.DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // Ed25519 signs the message whole, in one call.
    return evp.DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

}  // namespace

bool VerifyEd25519(std::span<const std::uint8_t, 32> publicKey, std::string_view message,
                   std::span<const std::uint8_t, 64> signature) {
    const crypto::Functions* evp = nullptr;
    try {
        evp = &crypto::Library();
    } catch (const Exception&) {
        return false;
    }
    return Verifies(*evp, publicKey, message, signature);
}

}  // namespace qv
