#pragma once
// The publisher's signature file beside the listing (its format is in the README's section on
// running a service). It keeps the replaced listing's record too, so that a launcher that
// fetched the old listing just before a publish still finds one for it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// The first line of a signature file.
inline constexpr std::string_view kSignatureFileHeader = "qvlisting-signature 2";
/// More records than this make the file malformed: a publish writes two.
inline constexpr std::size_t kMaxSignatureRecords = 8;

/// One line of the signature file.
struct SignatureRecord {
    std::int64_t serial = 0;
    std::optional<std::int64_t> expiresAt;  ///< seconds since 1970-01-01 UTC; nullopt: never
    std::string signatureBase64;
    bool operator==(const SignatureRecord&) const = default;
};

/// The bytes a record signs: the format's name, serial and expiry, each on a line of its own,
/// then the listing exactly as served. Naming the format keeps a signature made for anything
/// else with the same key from passing as a listing's.
std::string SignedMessage(std::int64_t serial, std::optional<std::int64_t> expiresAt,
                          std::string_view listing);

/// An expiry as the file writes it: "YYYY-MM-DDThh:mm:ssZ", or "-" for none. nullopt for an
/// instant outside the years 1970 to 9999.
std::optional<std::string> ExpiryText(std::optional<std::int64_t> expiresAt);

/// An expiry written "YYYY-MM-DDThh:mm:ssZ" exactly, as ExpiryText writes it, so every expiry
/// has one spelling; nullopt for any other text.
std::optional<std::int64_t> ReadExpiryText(std::string_view text);

/// The records of a signature file; nullopt when the text is not exactly that format (a line
/// break after the last record allowed, CR LF line ends allowed).
std::optional<std::vector<SignatureRecord>> ReadSignatureFile(std::string_view text);

/// The signature file's text for `records`, in the order given. Throws std::invalid_argument
/// for a record that the format cannot carry.
std::string WriteSignatureFile(std::span<const SignatureRecord> records);

/// How a fetched listing fares against its signature file.
enum class ListingVerdict {
    Accepted,
    NotVerified,  ///< no record is a good signature of these bytes
    Older,        ///< only records with a serial below the highest one already accepted
    Expired,      ///< only records whose expiry has passed
};

struct ListingDecision {
    ListingVerdict verdict = ListingVerdict::NotVerified;
    std::int64_t serial = 0;  ///< the accepted record's serial
};

/// Takes the listing when a record is a good signature of exactly `listing` by `publicKey` (32
/// raw bytes), not below `highestAccepted` and not expired at `nowSeconds`; the highest such
/// serial wins. When none qualifies but some verify, an older serial is told before an expiry.
ListingDecision DecideSignedListing(std::string_view listing, std::string_view signatureFile,
                                    std::string_view publicKey, std::int64_t highestAccepted,
                                    std::int64_t nowSeconds);

/// The same for a listing that any of `publicKeys` may sign (the current root's listing keys),
/// with its expiry passed only once `graceSeconds` more have gone by.
ListingDecision DecideSignedListing(std::string_view listing, std::string_view signatureFile,
                                    std::span<const std::string> publicKeys,
                                    std::int64_t highestAccepted, std::int64_t nowSeconds,
                                    std::int64_t graceSeconds);

/// The message shown for a listing that is not taken; empty for Accepted.
std::string_view RefusalText(ListingVerdict verdict);

}  // namespace qv
