/*
 * Turns the publish history between text, one digest a line, and a list ordered oldest first, and
 * picks from that list the builds to patch from. PatchSources takes the list as it stood before a
 * publish; OrderAfterPublish builds on the same selection to make the list that WriteOrder spells
 * out. These functions work on strings alone and touch no files.
 */
#include "tools/qvpublish/build_history.h"

#include "update/sha256.h"

#include <algorithm>

namespace qv::publish {

std::string HistoryPathFor(const std::string& sourceFolder) {
    // Without the trim, "site/" would give "site/.history", inside the published folder; a lone
    // "/" is kept.
    std::string base = sourceFolder;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + ".history";
}

bool IsDigestName(std::string_view text) {
    const std::optional<Sha256Digest> digest = ReadSha256Hex(text);
    // Spelling the digest again and comparing admits one spelling per digest.
    return digest && Sha256Hex(*digest) == text;
}

std::vector<std::string> ReadOrder(std::string_view text) {
    std::vector<std::string> order;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        // The clamp matters when the last line has no newline: end + 1 would pass the end.
        text.remove_prefix(std::min(end + 1, text.size()));
        // Only what a digest spells can name a file in the history folder.
        if (IsDigestName(line)) order.emplace_back(line);
    }
    return order;
}

std::string WriteOrder(const std::vector<std::string>& order) {
    std::string text;
    for (const std::string& digest : order) text += digest + "\n";
    return text;
}

std::vector<std::string> PatchSources(const std::vector<std::string>& order,
                                      std::string_view newDigest, std::size_t count) {
    std::vector<std::string> sources;
    for (auto it = order.rbegin(); it != order.rend() && sources.size() < count; ++it) {
        if (*it != newDigest && std::find(sources.begin(), sources.end(), *it) == sources.end())
            sources.push_back(*it);
    }
    return sources;
}

std::vector<std::string> OrderAfterPublish(std::vector<std::string> order,
                                           const std::string& newDigest, std::size_t count) {
    std::vector<std::string> sources = PatchSources(order, newDigest, count);
    // Back to oldest first: publishing B after A, B, C selects C, A and leaves A, C, B, at most
    // count + 1 entries.
    std::reverse(sources.begin(), sources.end());
    sources.push_back(newDigest);
    return sources;
}

}  // namespace qv::publish
