/*
 * Makes the patches for one file and stages them with the history's next state; the caller puts
 * everything in place later. PreparePatches reads the order of kept builds, adds the build served
 * now when the history lacks it, and for each source takes the served patch or makes one with
 * MakePatch. A patch counts only after it has been applied and its result hashed. One that saves
 * too little against the gzip copy leaves just a report line.
 */
#include "tools/qvpublish/patch_publish.h"

#include "platform/error.h"
#include "platform/linux/unique_fd.h"
#include "tools/qvpublish/build_history.h"
#include "tools/qvpublish/gzip_copy.h"
#include "tools/qvpublish/patch_writer.h"
#include "tools/qvpublish/whole_file.h"
#include "update/patch_apply.h"
#include "update/sha256.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace qv::publish {
namespace {

constexpr std::string_view kPatchSuffix = ".qvpatch";

void MakeFolder(const std::string& path) {
    // A folder left by an earlier publish is fine. mkdir makes the last part of a path only, so
    // the history folder must be made before the folder inside it.
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        throw OsError(errno, "cannot make " + path);
}

std::string Hex(std::span<const std::uint8_t> bytes) {
    // Hashes the content first: the result is the 64-digit name of a build, not its bytes written
    // in hex.
    return Sha256Hex(DigestOf(bytes));
}

// True when `patch` makes the build whose digest is `newDigest` from `old`.
bool Applies(std::string_view old, const std::string& oldDigest, std::string_view patch,
             const std::string& newDigest) {
    patch::PatchBytes input(BytesOf(patch));
    const patch::PatchResult result =
        patch::ApplyPatch(BytesOf(old), ReadSha256Hex(oldDigest).value_or(Sha256Digest{}), input);
    // A run without an error is not enough; the bytes it gives must also hash to the new build.
    return result.error == patch::PatchError::None && Hex(result.bytes) == newDigest;
}

std::string Thousands(std::uint64_t value) {
    std::string digits = std::to_string(value);
    // Works from the right, so a comma never shifts a place still to come: 1234567 becomes
    // 1234,567, then 1,234,567.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string Percent(std::uint64_t part, std::uint64_t whole) {
    char text[32];
    // An empty whole gives 0.0 % instead of a division by zero; 1 of 4 gives 25.0 %.
    std::snprintf(text, sizeof text, "%.1f %%",
                  whole == 0 ? 0.0 : 100.0 * double(part) / double(whole));
    return text;
}

}  // namespace

std::string PatchReport(const std::string& objectName, const std::string& from,
                        std::uint64_t patchSize, std::uint64_t fullSize, std::uint64_t gzipSize,
                        bool published) {
    std::string line = objectName + " patch from " + from.substr(0, 12) + ": " +
                       Thousands(patchSize) + " bytes, " + Percent(patchSize, fullSize) +
                       " of the full file (" + Thousands(fullSize) + " bytes), " +
                       Percent(patchSize, gzipSize) + " of its gzip copy (" + Thousands(gzipSize) +
                       " bytes)";
    if (!published) line += "; not published: larger than half of the gzip copy";
    return line;
}

std::string PatchNameFor(const std::string& from, const std::string& to) {
    return "patches/" + from + "-" + to + std::string(kPatchSuffix);
}

bool IsPatchFileName(const std::string& name) {
    // The length test, 137 characters in all, comes first, so that index 64 and both substr calls
    // stay inside the name.
    if (name.size() != 64 + 1 + 64 + kPatchSuffix.size() || !name.ends_with(kPatchSuffix) ||
        name[64] != '-')
        return false;
    return IsDigestName(name.substr(0, 64)) && IsDigestName(name.substr(65, 64));
}

PatchedFile PreparePatches(const std::string& served, const std::string& historyFolder,
                           const ListingEntry& entry, std::span<const std::uint8_t> newBytes,
                           const std::optional<std::string>& previousSha256) {
    PatchedFile out;
    const std::string folder = historyFolder + "/" + entry.objectName;
    MakeFolder(historyFolder);
    MakeFolder(folder);
    const std::string orderPath = folder + "/order";
    const std::optional<std::string> orderText = ReadIfPresent(orderPath);
    std::vector<std::string> order = orderText ? ReadOrder(*orderText) : std::vector<std::string>{};
    const auto inHistory = [&](const std::string& digest) {
        // A digest in the order whose file is gone counts as not held, so that the build can be
        // stored again.
        return std::find(order.begin(), order.end(), digest) != order.end() &&
               ::access((folder + "/" + digest).c_str(), F_OK) == 0;
    };

    // The build served now, when the history does not know it: it is the one most launchers
    // have.
    if (previousSha256 && *previousSha256 != entry.sha256 && !inHistory(*previousSha256)) {
        const std::optional<std::string> current =
            ReadIfPresent(served + "/launcher/" + entry.objectName);
        // The served copy is taken only if it still hashes to what the replaced listing says;
        // otherwise it would enter the history under a false name.
        if (current && Hex(BytesOf(*current)) == *previousSha256) {
            out.history.emplace_back(folder + "/" + *previousSha256, *current);
            // The order may still hold this digest with its file gone; erasing it first keeps it
            // from standing there twice.
            std::erase(order, *previousSha256);
            order.push_back(*previousSha256);
        }
    }

    const std::string_view newer(reinterpret_cast<const char*>(newBytes.data()), newBytes.size());
    const std::uint64_t gzipSize = GzipSize(newBytes);
    for (const std::string& from : PatchSources(order, entry.sha256)) {
        // A build staged just above is read back from its staged copy's source.
        std::optional<std::string> old = ReadIfPresent(folder + "/" + from);
        if (!old && previousSha256 && from == *previousSha256)
            old = ReadIfPresent(served + "/launcher/" + entry.objectName);
        if (!old || Hex(BytesOf(*old)) != from) {
            // One bad build costs its own patch, not the whole publish.
            out.reports.push_back(entry.objectName + ": the history's build " + from.substr(0, 12) +
                                  " is missing or damaged; no patch from it");
            continue;
        }
        const std::string name = PatchNameFor(from, entry.sha256);
        std::optional<std::string> patch = ReadIfPresent(served + "/launcher/" + name);
        if (!patch || !Applies(*old, from, *patch, entry.sha256)) {
            const std::vector<std::uint8_t> made = MakePatch(BytesOf(*old), newBytes);
            patch.emplace(made.begin(), made.end());
            // A patch just made is tried as well; a failure throws while everything is still only
            // staged.
            if (!Applies(*old, from, *patch, entry.sha256)) {
                throw Exception(ErrorKind::Format, "nothing was written; the patch of " +
                                                       entry.objectName + " from " + from +
                                                       " does not give the new build");
            }
        }
        // With a gzip copy of 1000 bytes a patch of 500 is served and one of 501 is not.
        const bool published = PatchWorthPublishing(patch->size(), gzipSize);
        out.reports.push_back(PatchReport(entry.objectName, from, patch->size(), newBytes.size(),
                                          gzipSize, published));
        if (!published) continue;
        out.patches.push_back({from, name, std::int64_t(patch->size()), Hex(BytesOf(*patch))});
        out.servedPatches.emplace_back(served + "/launcher/" + name, served,
                                       [&](int fd) { WriteAll(fd, *patch, name); });
    }

    if (!inHistory(entry.sha256)) {
        out.history.emplace_back(folder + "/" + entry.sha256, newer);
    }
    const std::vector<std::string> after = OrderAfterPublish(order, entry.sha256);
    // Staged after the builds, and Publish commits in the same sequence, so the order names no new
    // build before its file is in place.
    out.history.emplace_back(orderPath, WriteOrder(after));
    // Builds the new order no longer holds; Publish unlinks them after it has committed the
    // history.
    for (const std::string& digest : order) {
        if (std::find(after.begin(), after.end(), digest) == after.end())
            out.prune.push_back(folder + "/" + digest);
    }
    return out;
}

}  // namespace qv::publish
