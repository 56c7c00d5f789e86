#pragma once
// root.N.json: the keys that may sign listings, and the root's own k-of-n keys that sign it and
// its successor, so a lost listing key costs a new root, not a new launcher (README: "Roots of
// trust" has the format and the signed bytes).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// A root file larger than this is refused unread, like any other text answer that is too big.
inline constexpr std::size_t kMaxRootFileSize = 64 * 1024;
inline constexpr std::size_t kMaxRootKeys = 16;
inline constexpr std::size_t kMaxRootSignatures = 32;
/// A player's clock may be a day off either way; expiries allow for it.
inline constexpr std::int64_t kExpiryGraceSeconds = 24 * 60 * 60;

struct RootSignature {
    std::string keyId;  ///< 64 lower-case hex digits
    std::string signatureBase64;
    bool operator==(const RootSignature&) const = default;
};

struct ListingRoot {
    std::int64_t version = 0;              ///< from 1
    std::int64_t expiresAt = 0;            ///< seconds since 1970-01-01 UTC
    std::int64_t threshold = 0;            ///< of rootKeys, from 1
    std::vector<std::string> rootKeys;     ///< 32 raw bytes each, no two alike
    std::vector<std::string> listingKeys;  ///< 32 raw bytes each, no two alike
    std::vector<RootSignature> signatures;
    bool operator==(const ListingRoot&) const = default;
};

/// The root that `text` holds; nullopt for anything that is not exactly that format (unknown
/// members, a threshold above the number of root keys, a key that is not 32 bytes, a key
/// given twice, more than kMaxRootKeys keys of a kind or kMaxRootSignatures signatures).
std::optional<ListingRoot> ReadListingRoot(std::string_view text);

/// The root as compact JSON, which ReadListingRoot reads back as it was.
std::string WriteListingRoot(const ListingRoot& root);

/// The bytes each root key signs:
///   "qvroot-v1\nversion N\nexpires T\nthreshold K\n" then "root-key BASE64\n" for each root
///   key and "listing-key BASE64\n" for each listing key, in the file's order.
std::string RootSignedMessage(const ListingRoot& root);

/// A key's id: the lower-case hex of the SHA-256 of its 32 raw bytes.
std::string KeyId(std::string_view rawKey);

/// How many of `keys` have a good signature of `root` among its signatures (each key once).
std::size_t GoodRootSignatures(const ListingRoot& root, const std::vector<std::string>& keys);

/// True when `expiresAt` lies more than the grace behind `nowSeconds`.
bool ExpiredWithGrace(std::int64_t expiresAt, std::int64_t nowSeconds);

enum class RootVerdict {
    Accepted,
    Malformed,       ///< not a root file
    NotNext,         ///< its version does not follow the trusted root's
    ShortOfTrusted,  ///< fewer than the trusted root's threshold of its keys signed it
    ShortOfOwn,      ///< fewer than its own threshold of its own keys signed it
    Expired,         ///< its expiry lies more than the grace behind the clock
};

/// Whether `candidate` may follow `trusted`: version one more, signed by `trusted`'s threshold
/// of `trusted`'s keys and by its own threshold of its own keys, not expired at `nowSeconds`
/// (nullopt: expiry not looked at, for a chain verified before).
RootVerdict CheckNextRoot(const ListingRoot& trusted, const ListingRoot& candidate,
                          std::optional<std::int64_t> nowSeconds);

}  // namespace qv
