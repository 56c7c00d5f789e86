#include "platform/sha256.h"

#include "platform/error.h"
#include "platform/linux/crypto_library.h"

#include <string>

namespace qv {
namespace {

Exception DigestError(const char* step) {
    return Exception(ErrorKind::Os, std::string("SHA-256 ") + step + " failed");
}

}  // namespace

struct Sha256::State {
    crypto::MdContext context;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    const crypto::Functions& evp = crypto::Library();
    state_->context.reset(evp.MD_CTX_new());
    if (!state_->context || evp.DigestInit_ex(state_->context.get(), evp.sha256(), nullptr) != 1) {
        throw DigestError("set-up");
    }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(const void* data, std::size_t size) {
    if (crypto::Library().DigestUpdate(state_->context.get(), data, size) != 1)
        throw DigestError("update");
}

// Finalizes the context, which is not set up again, so neither Update nor a second Finish may
// follow.
Sha256Digest Sha256::Finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    // The length must fill the whole digest, or its tail would stay zero unnoticed.
    if (crypto::Library().DigestFinal_ex(state_->context.get(), digest.data(), &length) != 1 ||
        length != digest.size()) {
        throw DigestError("final step");
    }
    return digest;
}

}  // namespace qv
