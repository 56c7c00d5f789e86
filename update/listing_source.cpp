#include "update/listing_source.h"

#include "update/listing_signature.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {
namespace {

std::string_view KeyBytes(const std::vector<std::uint8_t>& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The listing of the endpoint at `base`, judged by its signature when a key is set.
ListingAttempt ListingFrom(ListingFetch& fetch, const ListingQuery& query,
                           const std::string& base) {
    ListingAttempt attempt;
    std::string answer;
    if (!fetch.Get(base + "launcher/", answer)) {
        attempt.text = std::move(answer);
        return attempt;
    }
    // With a listing key set, a listing that no current record vouches for is as good as not
    // fetched: a stale or forged listing must not steer what is downloaded.
    if (!query.listingPublicKey.empty()) {
        // Taken before the signature's transfer replaces it.
        const std::string bytes = fetch.TakeBody();
        std::string signature;
        const bool fetched = fetch.Get(base + "launcher/.sig", signature);
        const ListingDecision decision =
            fetched ? DecideSignedListing(bytes, signature, KeyBytes(query.listingPublicKey),
                                          query.highestAccepted, fetch.UnixTimeNow())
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
