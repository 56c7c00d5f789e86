#pragma once
// Publishing a folder: reading its files into listing entries and writing the listing (and its
// signature) beside it, all or nothing.

#include "tools/qvpublish/listing_format.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::publish {

/// What a folder holds: an entry for each file it can list, a text for each thing it cannot.
struct FolderScan {
    std::vector<ListingEntry> entries;
    std::vector<std::string> problems;  ///< "NAME: reason", one for each item left out
};

/// Which file a path is, whatever path leads to it.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

/// Reads every item of `folder` once: names, sizes, times and hashes. Sub-folders, special
/// files, names the listing cannot carry, files that change while they are read, the file
/// `signingKey` and any file holding a PEM private key are problems. Throws qv::Exception when
/// the folder itself cannot be read.
FolderScan ScanFolder(const std::string& folder, std::optional<FileId> signingKey = {});

/// The listing's default place: "listing.json" beside the folder, where it cannot list itself.
/// A folder reached through a link is resolved first, so the listing lies beside the folder
/// itself.
std::string DefaultListingPath(const std::string& folder);

/// The signature's place: the listing's path followed by ".sig".
std::string SignaturePath(const std::string& listingPath);

/// What to publish and where.
struct PublishRequest {
    std::string folder;
    std::string listingPath;
    std::optional<std::string> privateKeyFile;  ///< signs the listing when set
    std::optional<int> expiresDays;             ///< the signature counts that many days
};

/// What was written.
struct PublishResult {
    std::size_t entryCount = 0;
    std::string listingPath;
    std::optional<std::string> signaturePath;
    std::int64_t serial = 0;  ///< the publish serial signed, when signed
    std::vector<std::string> warnings;
};

/// Scans the folder and replaces the listing (and, with a key, its signature file) atomically,
/// the signature file first: it holds the records of the new listing and of the one it
/// replaces, so each of the two verifies while the listing is being replaced. Dates are carried
/// forward from the listing being replaced. Writes nothing at all when anything is wrong:
/// throws qv::Exception whose message names every problem found.
PublishResult Publish(const PublishRequest& request);

}  // namespace qv::publish
