#pragma once
// Which keys may sign this run's listing when the program is built with a root: the current
// root's listing keys, after the roots the endpoint publishes have been followed.

#include "update/root_chain.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// The settings value under which the roots taken since the built-in one are remembered.
inline constexpr char kRememberedRootsSetting[] = "ListingRoots";

/// What the listing trust needs of the program around it.
struct RootAccess {
    /// The text of the remembered roots (empty when none).
    std::function<std::string()> readRemembered;
    /// Remembers the roots taken since the built-in one.
    std::function<void(const std::string&)> remember;
    /// The bytes at `address`, or nullopt when they cannot be fetched (a 404 among others).
    std::function<std::optional<std::string>(const std::string& address)> fetch;
    /// A line for the trace.
    std::function<void(const std::string&)> note;
};

/// The address of root version `version` at a listing endpoint's base: beside the listing,
/// in the same form ("launcher/root.N.json" after the base).
std::string RootAddress(const std::string& endpointBase, std::int64_t version);

/// The listing keys of the trusted roots, and whether the current root has expired.
struct ListingTrust {
    std::vector<std::string> listingKeys;  ///< raw 32 bytes each; empty: nothing verifies
    bool expired = false;
};

/// The roots this launcher trusts: the built-in root and those it remembers, or none at all
/// when the program is built without a root (nullopt). A built-in root that cannot be read
/// trusts no key, so every signed listing is refused rather than any taken.
class RootTrust {
  public:
    static std::optional<RootTrust> Load(std::string_view builtInText, const RootAccess& access);

    /// Follows the roots published at `endpointBase` past the current one (at most
    /// kMaxRootStepsPerRun), remembers what it took, and gives the keys that may sign the
    /// listing now. Any failure keeps the current root.
    ListingTrust Refresh(const std::string& endpointBase, std::int64_t nowSeconds);

  private:
    RootTrust(std::optional<TrustedRoots> roots, const RootAccess& access)
        : roots_(std::move(roots)), access_(access) {}
    std::optional<TrustedRoots> roots_;
    RootAccess access_;
};

}  // namespace qv
