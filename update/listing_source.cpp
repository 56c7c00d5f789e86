#include "update/listing_source.h"

#include "update/built_in_root.h"
#include "update/listing_signature.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {
namespace {

// Who may sign an endpoint's listing: nobody asked (an unsigned service), the one key set, or
// the current root's listing keys.
struct Signers {
    bool required = false;
    std::vector<std::string> keys;
    std::int64_t graceSeconds = 0;
    bool expired = false;  // the current root's expiry has passed
};

Signers SignersAt(ListingFetch& fetch, const ListingQuery& query, const std::string& base) {
    Signers signers;
    if (query.roots) {
        const ListingTrust trust = query.roots->Refresh(base, fetch.UnixTimeNow());
        signers = {true, trust.listingKeys, kExpiryGraceSeconds, trust.expired};
    } else if (!query.listingPublicKey.empty()) {
        signers.required = true;
        signers.keys.emplace_back(query.listingPublicKey.begin(), query.listingPublicKey.end());
    }
    return signers;
}

// The listing of the endpoint at `base`, judged by its signature when a key is set.
ListingAttempt ListingFrom(ListingFetch& fetch, const ListingQuery& query,
                           const std::string& base) {
    ListingAttempt attempt;
    const Signers signers = SignersAt(fetch, query, base);
    if (signers.expired) {
        // An expired root vouches for no listing, whichever key signed it.
        attempt.got = ListingAttempt::Got::Refused;
        attempt.text = std::string(RefusalText(ListingVerdict::Expired));
        return attempt;
    }
    std::string answer;
    if (!fetch.Get(base + "launcher/", answer)) {
        attempt.text = std::move(answer);
        return attempt;
    }
    // When listings must be signed, one that no current record vouches for is as good as not
    // fetched: a stale or forged listing must not steer what is downloaded.
    if (signers.required) {
        // Taken before the signature's transfer replaces it.
        const std::string bytes = fetch.TakeBody();
        std::string signature;
        const bool fetched = fetch.Get(base + "launcher/.sig", signature);
        const ListingDecision decision =
            fetched ? DecideSignedListing(bytes, signature, signers.keys, query.highestAccepted,
                                          fetch.UnixTimeNow(), signers.graceSeconds)
                    : ListingDecision{};
        if (decision.verdict != ListingVerdict::Accepted) {
            attempt.got = ListingAttempt::Got::Refused;
            attempt.text = std::string(RefusalText(decision.verdict));
            if (!fetched) attempt.text += "\r\n\r\n" + signature;
            return attempt;
        }
        attempt.serial = decision.serial;
    }
    // The answer's bytes are not needed past this point; a large listing is held once less.
    fetch.TakeBody();
    if (answer == "nil" || answer.empty()) {
        attempt.got = ListingAttempt::Got::Nothing;
        attempt.nil = answer == "nil";
        return attempt;
    }
    // A line break is white space outside strings and cannot stand inside one, so the answer
    // reads as its lines joined by CR LF would, without splitting and joining it.
    attempt.read = listing::ReadListing(answer);
    switch (attempt.read.error) {
        case listing::ReadError::None:
            attempt.got = ListingAttempt::Got::Listing;
            break;
        case listing::ReadError::InvalidJson:
            attempt.got = ListingAttempt::Got::Unreadable;
            attempt.text = "The update listing is not valid JSON: " + attempt.read.detail;
            break;
        case listing::ReadError::NotAnArray:
            attempt.got = ListingAttempt::Got::Unreadable;
            attempt.text = "The update listing is not a JSON array.";
            break;
    }
    return attempt;
}

}  // namespace

bool ListingMustBeSigned(const ServiceConfig& service) {
    return !BuiltInListingRootText().empty() || !service.listingPublicKey.empty();
}

ListingAttempt FindListing(ListingFetch& fetch, const ListingQuery& query) {
    ListingAttempt first = ListingFrom(fetch, query, query.inUse);
    if (first.Counts()) return first;
    // One endpoint that stalls, resets, or serves a broken, forged, stale or replayed listing
    // must not keep the player from a healthy other one.
    const std::string& other =
        query.inUse == query.primaryListingUrl ? query.fallbackListingUrl : query.primaryListingUrl;
    if (!other.empty() && other != query.inUse && !fetch.Ending()) {
        ListingAttempt second = ListingFrom(fetch, query, other);
        if (second.Counts()) {
            second.fromOther = true;
            return second;
        }
    }
    return first;
}

}  // namespace qv
