#pragma once
// The listing that the launcher reads: one JSON object per file of the published folder, and
// the rules for what the listing can carry. Pure: no file access here.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::publish {

/// A patch that makes an entry's file from an earlier build of it.
struct PatchRef {
    std::string from;     ///< the earlier build's SHA-256, lower-case hexadecimal
    std::string name;     ///< "patches/FROM-TO.qvpatch", inside the listed folder
    std::int64_t length;  ///< the patch's size in bytes
    std::string sha256;   ///< the patch's own SHA-256
    bool operator==(const PatchRef&) const = default;
};

/// One file of the published folder, as its listing entry tells it.
struct ListingEntry {
    std::string objectName;              ///< file name inside the folder, UTF-8
    std::int64_t lastChangedMs;          ///< modification time, milliseconds since 1970-01-01 UTC
    std::int64_t length;                 ///< size in bytes
    std::string sha256;                  ///< lower-case hexadecimal SHA-256 of the content
    std::vector<PatchRef> patches = {};  ///< listed as "Patches" when there are any
    bool operator==(const ListingEntry&) const = default;
};

/// `ms` (milliseconds since 1970-01-01 UTC) as "YYYY-MM-DDThh:mm:ss.mmmZ"; nullopt for an
/// instant outside the years 0001 to 9999, which the four-digit form cannot write.
std::optional<std::string> IsoUtcMilliseconds(std::int64_t ms);

/// Why `name` cannot be an entry's ObjectName, or an empty text when it can.
std::string NameProblem(std::string_view name);

/// The launcher file ("qv.exe", ...) that `name` imitates by case, look-alike or invisible
/// characters; nullopt otherwise. Launchers match names exactly, so such a file would never be
/// fetched in place of the real one.
std::optional<std::string_view> LookAlikeOf(std::string_view name);

/// The listing text: a JSON array of the entries in byte order of their names, one entry a
/// line; an entry's patches, when it has any, come last in it as "Patches". Throws
/// std::invalid_argument for a time that IsoUtcMilliseconds cannot write.
std::string ListingJson(std::vector<ListingEntry> entries);

/// Bytes as lower-case hexadecimal.
std::string HexLower(std::span<const unsigned char> bytes);

}  // namespace qv::publish
