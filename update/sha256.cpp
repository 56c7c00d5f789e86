#include "update/sha256.h"

#include "platform/error.h"

#include "update/crypto_library.h"

namespace qv {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Exception DigestError(const char* step) {
    return Exception(ErrorKind::Os, std::string("SHA-256 ") + step + " failed");
}

}  // namespace

std::optional<Sha256Digest> ReadSha256Hex(std::string_view text) {
    Sha256Digest digest{};
    if (text.size() != digest.size() * 2) return std::nullopt;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return digest;
}

void Sha256::ContextDeleter::operator()(evp_md_ctx_st* context) const noexcept {
    // A context exists only once the library was loaded, so this finds it loaded.
    crypto::Library().MD_CTX_free(context);
}

Sha256::Sha256() {
    const crypto::Functions& evp = crypto::Library();
    context_.reset(evp.MD_CTX_new());
    if (!context_ || evp.DigestInit_ex(context_.get(), evp.sha256(), nullptr) != 1) {
        throw DigestError("set-up");
    }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(const void* data, std::size_t size) {
    if (crypto::Library().DigestUpdate(context_.get(), data, size) != 1)
        throw DigestError("update");
}

Sha256Digest Sha256::Finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (crypto::Library().DigestFinal_ex(context_.get(), digest.data(), &length) != 1 ||
        length != digest.size()) {
        throw DigestError("final step");
    }
    return digest;
}

}  // namespace qv
