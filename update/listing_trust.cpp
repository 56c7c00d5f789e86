/*
 * Builds a chain of trusted roots from the built-in text and the remembered text, and extends it
 * with the roots an endpoint publishes. Load decides what the run starts with; each Refresh then
 * advances roots_ in place, so a second endpoint asked later starts from what the first one
 * supplied. Storage, transfers and trace lines go through the RootAccess callbacks.
 */
#include "update/listing_trust.h"

#include <exception>
#include <string>
#include <utility>

namespace qv {
namespace {

std::string_view VerdictText(RootVerdict verdict) {
    switch (verdict) {
        case RootVerdict::Accepted:
            return "accepted";
        case RootVerdict::Malformed:
            return "not a root file";
        case RootVerdict::NotNext:
            return "its version does not follow";
        case RootVerdict::ShortOfTrusted:
            return "too few signatures by the current root's keys";
        case RootVerdict::ShortOfOwn:
            return "too few signatures by its own keys";
        case RootVerdict::Expired:
            return "expired";
    }
    return "refused";
}

}  // namespace

// The base is joined as it stands, so it must bring its own trailing slash: "b/" with version 3
// gives "b/launcher/root.3.json".
std::string RootAddress(const std::string& endpointBase, std::int64_t version) {
    return endpointBase + "launcher/root." + std::to_string(version) + ".json";
}

std::optional<RootTrust> RootTrust::Load(std::string_view builtInText, const RootAccess& access) {
    if (builtInText.empty()) return std::nullopt;
    const std::optional<ListingRoot> builtIn = ReadListingRoot(builtInText);
    if (!builtIn) {
        access.note("The built-in root cannot be read; no listing key is trusted.");
        // Unlike nullopt, this object can still be asked: its empty roots_ make Refresh return no
        // keys.
        return RootTrust(std::nullopt, access);
    }
    try {
        return RootTrust(RememberedRoots(*builtIn, access.readRemembered()), access);
    } catch (const std::exception& error) {
        // What was remembered cannot be checked now: the built-in root alone is trusted.
        access.note(std::string("The remembered roots cannot be checked: ") + error.what());
        return RootTrust(TrustedRoots{*builtIn, {}}, access);
    }
}

ListingTrust RootTrust::Refresh(const std::string& endpointBase, std::int64_t nowSeconds) {
    if (!roots_) return {};
    // Compared again after the following, so that roots taken before a refusal or an exception are
    // still remembered.
    const std::size_t before = roots_->sinceBuiltIn.size();
    const auto fetch = [&](std::int64_t version) {
        return access_.fetch(RootAddress(endpointBase, version));
    };
    std::optional<RootVerdict> refusal;
    try {
        refusal = FollowRoots(*roots_, fetch, nowSeconds);
    } catch (const std::exception& error) {
        // A root that cannot be checked is not taken; the run goes on with the current one.
        access_.note(std::string("Newer roots cannot be checked: ") + error.what());
    }
    if (refusal) {
        // The refused version is worked out as the current one plus one: while root 4 is current,
        // the note names root 5.
        access_.note("Root " + std::to_string(roots_->current.version + 1) +
                     " is refused: " + std::string(VerdictText(*refusal)) + "; root " +
                     std::to_string(roots_->current.version) + " stays.");
    }
    if (roots_->sinceBuiltIn.size() != before) {
        access_.note("Now trusting root " + std::to_string(roots_->current.version) + ".");
        access_.remember(RememberedRootsText(roots_->sinceBuiltIn));
    }
    // Read after the following, so a newly taken root's keys and expiry count at once.
    return {roots_->current.listingKeys, ExpiredWithGrace(roots_->current.expiresAt, nowSeconds)};
}

}  // namespace qv
