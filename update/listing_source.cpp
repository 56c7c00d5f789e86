#include "update/listing_source.h"

#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "update/listing_signature.h"
#include "update/whole_number.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {
namespace {

constexpr char kListingSerial[] = "ListingSerial";

std::string_view KeyBytes(const std::vector<std::uint8_t>& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// What one endpoint gave.
struct Attempt {
    enum class Got {
        Listing,     // a listing to walk
        Nothing,     // the service said "nil", or nothing at all: nothing to walk, by its say
        NotFetched,  // no answer: `text` is the connection error text
        Refused,     // its signature did not hold: `text` says why
        Unreadable,  // not a JSON array: `text` says why
    } got = Got::NotFetched;
    std::string text;
    listing::ReadResult read;
    std::int64_t serial = 0;  // of a signed listing that was accepted
    bool nil = false;
};

bool Counts(const Attempt& attempt) {
    return attempt.got == Attempt::Got::Listing || attempt.got == Attempt::Got::Nothing;
}

// The listing of the endpoint at `base`, judged by its signature when a key is set.
Attempt ListingFrom(Thelper& helper, const std::string& base, std::int64_t highestAccepted) {
    Attempt attempt;
    std::string answer;
    if (!helper.HttpsGet(base + "launcher/", answer)) {
        attempt.text = std::move(answer);
        return attempt;
    }
    // With a listing key set, a listing that no current record vouches for is as good as not
    // fetched: a stale or forged listing must not steer what is downloaded.
    if (!helper.service.listingPublicKey.empty()) {
        // Taken before the signature's transfer replaces it.
        const std::string bytes = std::move(helper.lastTextBody);
        std::string signature;
        const bool fetched = helper.HttpsGet(base + "launcher/.sig", signature);
        const ListingDecision decision =
            fetched
                ? DecideSignedListing(bytes, signature, KeyBytes(helper.service.listingPublicKey),
                                      highestAccepted, helper.UnixTimeNow())
                : ListingDecision{};
        if (decision.verdict != ListingVerdict::Accepted) {
            attempt.got = Attempt::Got::Refused;
            attempt.text = std::string(RefusalText(decision.verdict));
            if (!fetched) attempt.text += "\r\n\r\n" + signature;
            return attempt;
        }
        attempt.serial = decision.serial;
    }
    // The answer's bytes are not needed past this point; a large listing is held once less.
    std::string().swap(helper.lastTextBody);
    if (answer == "nil" || answer.empty()) {
        attempt.got = Attempt::Got::Nothing;
        attempt.nil = answer == "nil";
        return attempt;
    }
    // A line break is white space outside strings and cannot stand inside one, so the answer
    // reads as its lines joined by CR LF would, without splitting and joining it.
    attempt.read = listing::ReadListing(answer);
    switch (attempt.read.error) {
        case listing::ReadError::None:
            attempt.got = Attempt::Got::Listing;
            break;
        case listing::ReadError::InvalidJson:
            attempt.got = Attempt::Got::Unreadable;
            attempt.text = "The update listing is not valid JSON: " + attempt.read.detail;
            break;
        case listing::ReadError::NotAnArray:
            attempt.got = Attempt::Got::Unreadable;
            attempt.text = "The update listing is not a JSON array.";
            break;
    }
    return attempt;
}

}  // namespace

std::optional<listing::ReadResult> ObtainListing(Thelper& helper) {
    const bool signedListing = !helper.service.listingPublicKey.empty();
    // A value that is not a serial remembers nothing; the next accepted listing replaces it.
    const std::int64_t remembered =
        signedListing ? ReadWholeNumber64(helper.GetRegistry(kListingSerial)).value_or(0) : 0;
    const std::int64_t highestAccepted = remembered > 0 ? remembered : 0;

    Attempt first = ListingFrom(helper, helper.API_SERVER, highestAccepted);
    Attempt* used = &first;
    Attempt second;
    if (!Counts(first)) {
        // One endpoint that stalls, resets, or serves a broken, forged, stale or replayed
        // listing must not keep the player from a healthy other one.
        const std::string& other = helper.API_SERVER == helper.service.primaryListingUrl
                                       ? helper.service.fallbackListingUrl
                                       : helper.service.primaryListingUrl;
        if (!other.empty() && other != helper.API_SERVER && !app::TerminateRequested()) {
            second = ListingFrom(helper, other, highestAccepted);
            if (Counts(second)) {
                helper.sm("The listing of the other endpoint is used.");
                used = &second;
            }
        }
    }
    switch (used->got) {
        case Attempt::Got::NotFetched:
        case Attempt::Got::Refused:
            // No message pumping precedes the box: it serves the window itself.
            dialogs::ErrorBox(first.text);
            return std::nullopt;
        case Attempt::Got::Unreadable:
            throw Exception(ErrorKind::Format, first.text);
        case Attempt::Got::Nothing:
        case Attempt::Got::Listing:
            break;
    }
    // Remembered before anything is downloaded, so a run that fails later still refuses the
    // older listings from then on.
    if (signedListing && used->serial > highestAccepted) {
        helper.SetRegistry(kListingSerial, std::to_string(used->serial));
    }
    app::ProcessMessages();
    if (used->got == Attempt::Got::Nothing) {
        if (used->nil) helper.sm("Cant check launcher updates, skipping.");
        return std::nullopt;
    }
    return std::move(used->read);
}

}  // namespace qv
