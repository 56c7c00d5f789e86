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
    for (std::size_t step = 0; step < kMaxRootStepsPerRun; ++step) {
        const std::optional<std::string> text = fetch(roots.current.version + 1);
        if (!text) return std::nullopt;
        const std::optional<ListingRoot> next = ReadListingRoot(*text);
        if (!next) return RootVerdict::Malformed;
        const RootVerdict verdict = CheckNextRoot(roots.current, *next, nowSeconds);
        if (verdict != RootVerdict::Accepted) return verdict;
        roots.current = *next;
        roots.sinceBuiltIn.push_back(*next);
    }
    return std::nullopt;
}

}  // namespace qv
