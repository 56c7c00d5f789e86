#include "update/root_chain.h"

#include <string>
#include <utility>

namespace qv {

std::string RememberedRootsText(const std::vector<ListingRoot>& sinceBuiltIn) {
    std::string text;
    for (const ListingRoot& root : sinceBuiltIn) {
        if (!text.empty()) text += ' ';
        text += WriteListingRoot(root);
    }
    return text;
}

TrustedRoots RememberedRoots(const ListingRoot& builtIn, std::string_view remembered) {
    TrustedRoots roots{builtIn, {}};
    while (!remembered.empty()) {
        const std::size_t end = remembered.find(' ');
        const std::optional<ListingRoot> next = ReadListingRoot(remembered.substr(0, end));
        if (!next || CheckNextRoot(roots.current, *next, std::nullopt) != RootVerdict::Accepted)
            break;
        roots.current = *next;
        roots.sinceBuiltIn.push_back(*next);
        if (end == std::string_view::npos) break;
        remembered.remove_prefix(end + 1);
    }
    return roots;
}

std::optional<RootVerdict> FollowRoots(
    TrustedRoots& roots, const std::function<std::optional<std::string>(std::int64_t)>& fetch,
    std::int64_t nowSeconds) {
    // Expired roots, held until a root in date follows them: a launcher that was away longer
    // than a root lasted still walks through it, but never stops on one.
    std::vector<ListingRoot> expired;
    const auto tip = [&]() -> const ListingRoot& {
        return expired.empty() ? roots.current : expired.back();
    };
    const auto ending = [&](std::optional<RootVerdict> verdict) {
        return expired.empty() ? verdict : std::optional<RootVerdict>(RootVerdict::Expired);
    };
    for (std::size_t step = 0; step < kMaxRootStepsPerRun; ++step) {
        const std::optional<std::string> text = fetch(tip().version + 1);
        if (!text) return ending(std::nullopt);
        const std::optional<ListingRoot> next = ReadListingRoot(*text);
        if (!next) return RootVerdict::Malformed;
        const RootVerdict verdict = CheckNextRoot(tip(), *next, nowSeconds);
        if (verdict == RootVerdict::Expired) {
            expired.push_back(*next);
            continue;
        }
        if (verdict != RootVerdict::Accepted) return verdict;
        expired.push_back(*next);
        for (ListingRoot& root : expired) roots.sinceBuiltIn.push_back(std::move(root));
        expired.clear();
        roots.current = roots.sinceBuiltIn.back();
    }
    return ending(std::nullopt);
}

}  // namespace qv
