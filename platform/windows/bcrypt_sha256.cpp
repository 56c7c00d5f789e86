// SHA-256 on Windows' CNG (bcrypt.dll), which every supported Windows has.

#include "platform/sha256.h"

#include "platform/error.h"

#include <windows.h>

#include <bcrypt.h>

#include <limits>
#include <string>

namespace qv {
namespace {

std::string Hex32(unsigned long value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(8, '0');
    for (std::size_t i = hex.size(); i-- > 0; value >>= 4) hex[i] = kDigits[value & 15];
    return hex;
}

Exception DigestError(const char* step, NTSTATUS status) {
    return Exception(ErrorKind::Os, std::string("SHA-256 ") + step + " failed (NTSTATUS 0x" +
                                        Hex32(static_cast<unsigned long>(status)) + ")");
}

struct AlgorithmDeleter {
    void operator()(void* algorithm) const noexcept {
        BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(algorithm), 0);
    }
};
struct HashDeleter {
    void operator()(void* hash) const noexcept {
        BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(hash));
    }
};

// The provider is opened once, by the first digest, and shared by all (CNG allows that across
// threads). A failed opening throws out of the initialiser, so the next digest tries again.
BCRYPT_ALG_HANDLE Provider() {
    static const std::unique_ptr<void, AlgorithmDeleter> provider = [] {
        BCRYPT_ALG_HANDLE algorithm = nullptr;
        const NTSTATUS status =
            BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
        if (!BCRYPT_SUCCESS(status)) throw DigestError("set-up", status);
        return std::unique_ptr<void, AlgorithmDeleter>(algorithm);
    }();
    return provider.get();
}

}  // namespace

struct Sha256::State {
    // CNG keeps the hash object in memory of its own (no object buffer is passed).
    std::unique_ptr<void, HashDeleter> hash;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    BCRYPT_HASH_HANDLE hash = nullptr;
    const NTSTATUS status = BCryptCreateHash(Provider(), &hash, nullptr, 0, nullptr, 0, 0);
    if (!BCRYPT_SUCCESS(status)) throw DigestError("set-up", status);
    state_->hash.reset(hash);
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(const void* data, std::size_t size) {
    // CNG takes a ULONG count, and a pointer it does not write through; larger pieces go in
    // several calls.
    auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
    while (size > 0) {
        const ULONG piece = size > std::numeric_limits<ULONG>::max()
                                ? std::numeric_limits<ULONG>::max()
                                : static_cast<ULONG>(size);
        const NTSTATUS status = BCryptHashData(state_->hash.get(), bytes, piece, 0);
        if (!BCRYPT_SUCCESS(status)) throw DigestError("update", status);
        bytes += piece;
        size -= piece;
    }
}

Sha256Digest Sha256::Finish() {
    Sha256Digest digest{};
    const NTSTATUS status =
        BCryptFinishHash(state_->hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0);
    if (!BCRYPT_SUCCESS(status)) throw DigestError("final step", status);
    return digest;
}

}  // namespace qv
