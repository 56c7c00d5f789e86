// Ed25519 checks on libgcrypt, linked in: Windows' CNG has no Ed25519.

#include "platform/ed25519.h"

#include <gcrypt.h>

#include <array>
#include <memory>

namespace qv {
namespace {

struct SexpDeleter {
    void operator()(gcry_sexp_t sexp) const noexcept { gcry_sexp_release(sexp); }
};
using Sexp = std::unique_ptr<gcry_sexp, SexpDeleter>;

// libgcrypt must be told once, before any other call, that it is set up; verifying needs no
// secure memory, so none is asked for (it would need privileges to lock pages).
bool LibraryReady() {
    static const bool ready = [] {
        if (gcry_check_version(GCRYPT_VERSION) == nullptr) return false;
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return ready;
}

// The group order L and the field's prime p, little-endian as Ed25519 encodes numbers.
constexpr std::array<std::uint8_t, 32> kOrder = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
constexpr std::array<std::uint8_t, 32> kPrime = {
    0xed, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f};

// True when the little-endian number `bytes`, its top bit cleared when `signBit` holds one, is
// below `bound`.
bool Below(std::span<const std::uint8_t, 32> bytes, const std::array<std::uint8_t, 32>& bound,
           bool signBit) {
    for (std::size_t i = bytes.size(); i-- > 0;) {
        const std::uint8_t byte = i == bytes.size() - 1 && signBit
                                      ? static_cast<std::uint8_t>(bytes[i] & 0x7f)
                                      : bytes[i];
        if (byte != bound[i]) return byte < bound[i];
    }
    return false;
}

// The y of every point of small order (1, 2, 4 or 8), which no key or R made from the base
// point has: libgcrypt aborts the process on some of them (x or y zero).
constexpr std::array<std::array<std::uint8_t, 32>, 5> kSmallOrderY = {{
    {0x00},
    {0x01},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4,
     0x89, 0xf2, 0xef, 0x98, 0xf0, 0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6,
     0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b,
     0x76, 0x0d, 0x10, 0x67, 0x0f, 0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39,
     0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
}};

// True when the point encoded as `point` (y and the sign of x) has small order.
bool SmallOrder(std::span<const std::uint8_t, 32> point) {
    for (const auto& y : kSmallOrderY) {
        bool same = true;
        for (std::size_t i = 0; i < y.size() && same; ++i) {
            const std::uint8_t byte =
                i == y.size() - 1 ? static_cast<std::uint8_t>(point[i] & 0x7f) : point[i];
            same = byte == y[i];
        }
        if (same) return true;
    }
    return false;
}

// libgcrypt takes an S of L or more (a respelt good signature) and aborts on a y of p or more,
// so only canonical encodings pass, and no point of small order.
bool Acceptable(std::span<const std::uint8_t, 32> publicKey,
                std::span<const std::uint8_t, 64> signature) {
    const std::span<const std::uint8_t, 32> r = signature.first<32>();
    return Below(publicKey, kPrime, true) && Below(r, kPrime, true) &&
           Below(signature.last<32>(), kOrder, false) && !SmallOrder(publicKey) && !SmallOrder(r);
}

Sexp Build(const char* format, const void* first, std::size_t firstSize,
           const void* second = nullptr, std::size_t secondSize = 0) {
    gcry_sexp_t sexp = nullptr;
    // %b takes an int length and the bytes.
    const gcry_error_t error = gcry_sexp_build(&sexp, nullptr, format, static_cast<int>(firstSize),
                                               first, static_cast<int>(secondSize), second);
    return Sexp(error == 0 ? sexp : nullptr);
}

}  // namespace

bool VerifyEd25519(std::span<const std::uint8_t, 32> publicKey, std::string_view message,
                   std::span<const std::uint8_t, 64> signature) {
    if (!Acceptable(publicKey, signature) || !LibraryReady()) return false;
    const Sexp key = Build("(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                           publicKey.data(), publicKey.size());
    const Sexp sig =
        Build("(sig-val (eddsa (r %b) (s %b)))", signature.data(), 32, signature.data() + 32, 32);
    // Ed25519 signs the message whole; "eddsa" makes libgcrypt hash it with SHA-512 itself.
    const Sexp data =
        Build("(data (flags eddsa) (hash-algo sha512) (value %b))", message.data(), message.size());
    if (!key || !sig || !data) return false;
    return gcry_pk_verify(sig.get(), data.get(), key.get()) == 0;
}

}  // namespace qv
