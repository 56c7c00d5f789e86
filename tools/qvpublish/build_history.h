#pragma once
// The builds of qv.exe and sk4d.dll that qvpublish has published, kept beside the folder it
// publishes from (never inside anything served), so that the next publish can write patches
// from each of the last ones to the new build. NAME.history/FILE/ holds each build under its
// SHA-256, and an "order" file with their digests, the oldest first.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::publish {

/// The files that get patches: the ones the launcher keeps in step.
inline constexpr std::string_view kPatchedFiles[] = {"qv.exe", "sk4d.dll"};

/// How many earlier builds a new one gets patches from.
inline constexpr std::size_t kPatchSources = 5;

/// True for a digest spelled as qvpublish names files by it: 64 lower-case hexadecimal digits.
bool IsDigestName(std::string_view text);

/// The history's place: "NAME.history" beside the folder NAME published from.
std::string HistoryPathFor(const std::string& sourceFolder);

/// The digests of an order file's text, oldest first; lines that are no digest are left out.
std::vector<std::string> ReadOrder(std::string_view text);
std::string WriteOrder(const std::vector<std::string>& order);

/// The builds a new build with `newDigest` gets patches from: the last `count` published
/// builds other than itself, the newest first.
std::vector<std::string> PatchSources(const std::vector<std::string>& order,
                                      std::string_view newDigest,
                                      std::size_t count = kPatchSources);

/// The order once `newDigest` is published: it goes last (moved there if it was published
/// before), and only the builds that can still be a patch source stay.
std::vector<std::string> OrderAfterPublish(std::vector<std::string> order,
                                           const std::string& newDigest,
                                           std::size_t count = kPatchSources);

}  // namespace qv::publish
