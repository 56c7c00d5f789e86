#pragma once
// The folder the web server serves, as qvpublish keeps it: the listing, its signature and
// launcher/ with exactly the listed files. Whatever else lies there is served too, so it is
// found before anything is written.

#include "tools/qvpublish/listing_format.h"
#include "tools/qvpublish/listing_history.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::publish {

/// The names in a folder, "." and ".." left out, sorted; empty when it does not exist.
/// Throws qv::Exception when it cannot be read.
std::vector<std::string> NamesIn(const std::string& folder);

/// A problem ("PATH: reason") for each thing in the served folder that qvpublish did not put
/// there (launcher/ holds only listed files, their gzip copies and launcher/patches/); launcher/
/// must be a folder on the served root's file system.
std::vector<std::string> StrangersIn(const std::string& served, const PreviousListing& previous,
                                     const std::vector<ListingEntry>& entries);

/// Reads `entry`'s file from the folder `sourceFd`, handing each piece to `piece`; throws
/// qv::Exception when it cannot, and when the bytes are no longer those scanned.
void ReadScanned(int sourceFd, const ListingEntry& entry,
                 const std::function<void(std::string_view)>& piece);

/// `entry`'s file from the folder `sourceFd`, checked as ReadScanned does.
std::vector<std::uint8_t> ReadChecked(int sourceFd, const ListingEntry& entry);

/// Copies `entry`'s file from the folder `sourceFd` into `fd`; throws qv::Exception naming
/// `target` when it cannot, and when the bytes are no longer those scanned.
void CopyChecked(int sourceFd, const ListingEntry& entry, int fd, const std::string& target);

}  // namespace qv::publish
