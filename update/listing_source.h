#pragma once
// Where a run's listing comes from: the listing endpoint in use, or, when that one gives
// nothing that counts, the other endpoint, asked once.

#include "update/listing_reader.h"
#include "update/listing_trust.h"
#include "update/service_config.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

/// The transfers and the clock that finding the listing uses, as the run provides them.
class ListingFetch {
  public:
    virtual ~ListingFetch() = default;
    /// GETs `url`: true with the body as text in `answer`, or false with the connection error
    /// text there.
    virtual bool Get(const std::string& url, std::string& answer) = 0;
    /// The bytes of the last body that Get gave, as they arrived; nothing of them is kept.
    virtual std::string TakeBody() = 0;
    /// The time that a signature's expiry is judged by, in seconds since 1970.
    virtual std::uint32_t UnixTimeNow() = 0;
    /// True once the run is ending: the other endpoint is not asked then.
    virtual bool Ending() = 0;
};

/// What is known before the listing is fetched.
struct ListingQuery {
    std::string inUse;  ///< the endpoint asked first
    std::string primaryListingUrl;
    std::string fallbackListingUrl;
    std::vector<std::uint8_t> listingPublicKey;  ///< empty: listings are not signed
    std::int64_t highestAccepted = 0;            ///< the serial of the newest listing used
    /// The roots of a program built with one: each endpoint's newer roots are followed first,
    /// and its listing is judged by the current root's listing keys (the key above unused).
    RootTrust* roots = nullptr;
};

/// What one endpoint gave.
struct ListingAttempt {
    enum class Got {
        Listing,     ///< a listing to walk
        Nothing,     ///< the service said "nil", or nothing at all: nothing to walk, by its say
        NotFetched,  ///< no answer: `text` is the connection error text
        Refused,     ///< its signature did not hold: `text` says why
        Unreadable,  ///< not a JSON array: `text` says why
    } got = Got::NotFetched;
    std::string text;
    listing::ReadResult read;
    std::int64_t serial = 0;  ///< of a signed listing that was accepted
    bool nil = false;
    bool fromOther = false;  ///< given by the other endpoint after the one in use failed

    /// True when the endpoint said what to walk, even if that is nothing.
    bool Counts() const { return got == Got::Listing || got == Got::Nothing; }
};

/// True when every listing must carry a good signature: the program is built with a root, or
/// a listing key is built in or set.
bool ListingMustBeSigned(const ServiceConfig& service);

/// Asks the endpoint in use for its listing, judged by its signature when a key is set; when
/// that does not count, asks the other listing endpoint once under the same rules and gives
/// its attempt if that counts. Otherwise gives the attempt of the endpoint in use.
ListingAttempt FindListing(ListingFetch& fetch, const ListingQuery& query);

}  // namespace qv
