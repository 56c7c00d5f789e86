#pragma once
// Following the chain of roots: from the root the launcher trusts to the newest one the
// service publishes, each vouched for by the one before.

#include "update/listing_root.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// At most this many new roots are taken in one run, so a service that publishes roots
/// without end holds no launcher; the next run goes on from there.
inline constexpr std::size_t kMaxRootStepsPerRun = 16;

/// The root trusted now, and the roots after the built-in one that led to it.
struct TrustedRoots {
    ListingRoot current;
    std::vector<ListingRoot> sinceBuiltIn;  ///< oldest first; empty: the built-in root
};

/// The remembered roots as one settings value: each root's compact JSON, joined by spaces
/// (the compact JSON of a root holds none).
std::string RememberedRootsText(const std::vector<ListingRoot>& sinceBuiltIn);

/// The roots to trust, given the built-in one and the remembered value: each remembered root
/// must follow the one before by version and signatures, from the built-in root on. The
/// first that does not (a damaged or foreign value) ends the chain there, so nothing
/// remembered can put trust below the built-in root. Expiries are not looked at here: each
/// root was in date when it was taken, and the listing is judged by the current one's.
TrustedRoots RememberedRoots(const ListingRoot& builtIn, std::string_view remembered);

/// Asks `fetch` for root version N+1, N+2, … after `roots.current` and takes each that
/// CheckNextRoot accepts at `nowSeconds`, until one cannot be fetched (nullopt), one is
/// refused, or kMaxRootStepsPerRun are asked for. A root refused only for its expiry is a step
/// on the way when a root in date follows it, and is refused (Expired) when none does. Gives
/// the refusal, if one ended it.
std::optional<RootVerdict> FollowRoots(
    TrustedRoots& roots, const std::function<std::optional<std::string>(std::int64_t)>& fetch,
    std::int64_t nowSeconds);

}  // namespace qv
