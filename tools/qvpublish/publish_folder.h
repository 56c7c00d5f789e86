#pragma once
// Publishing a folder: reading its files into listing entries and writing the listing (and its
// signature) beside it, all or nothing.

#include "tools/qvpublish/listing_format.h"

#include <optional>
#include <string>
#include <vector>

namespace qv::publish {

/// What a folder holds: an entry for each file it can list, a text for each thing it cannot.
struct FolderScan {
    std::vector<ListingEntry> entries;
    std::vector<std::string> problems;  ///< "NAME: reason", one for each item left out
};

/// Reads every item of `folder` once: names, sizes, times and hashes. Sub-folders, special
/// files, names the listing cannot carry and files that change while they are read are
/// problems. Throws qv::Exception when the folder itself cannot be read.
FolderScan ScanFolder(const std::string& folder);

/// The listing's default place: "listing.json" beside the folder, where it cannot list itself.
std::string DefaultListingPath(const std::string& folder);

/// The signature's place: the listing's path followed by ".sig".
std::string SignaturePath(const std::string& listingPath);

/// What to publish and where.
struct PublishRequest {
    std::string folder;
    std::string listingPath;
    std::optional<std::string> privateKeyFile;  ///< signs the listing when set
};

/// What was written.
struct PublishResult {
    std::size_t entryCount = 0;
    std::string listingPath;
    std::optional<std::string> signaturePath;
    std::vector<std::string> warnings;
};

/// Scans the folder and replaces the listing (and, with a key, its signature) atomically.
/// Writes nothing at all when anything is wrong: throws qv::Exception whose message names
/// every problem found.
PublishResult Publish(const PublishRequest& request);

}  // namespace qv::publish
