#pragma once
// Publishing a folder: reading its files into listing entries, refusing what must never reach a
// launcher, and writing the listed files, the listing and its signature into the folder the web
// server serves, all or nothing.

#include "tools/qvpublish/content_checks.h"
#include "tools/qvpublish/listing_format.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qv::publish {

/// What a folder holds: an entry for each file it can list, a text for each thing it cannot.
struct FolderScan {
    std::vector<ListingEntry> entries;
    std::vector<std::string> problems;         ///< "NAME: reason", one for each item left out
    std::map<std::string, std::string> heads;  ///< each entry's first bytes (up to 512)
};

/// Which file a path is, whatever path leads to it.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

/// What a scan must refuse besides what the listing cannot carry.
struct ScanRules {
    std::optional<FileId> signingKey;       ///< the key file itself, under any name
    std::optional<KeySeed> signingSeed;     ///< the key's private bytes, in any form
    std::set<std::string> allowedArchives;  ///< names that may be archives
};

/// Reads every item of `folder` once: names, sizes, times and hashes. Sub-folders, special
/// files, names the listing cannot carry, files that change while they are read, the signing
/// key file, any file holding a private key (PrivateKeyFinder) and archives not allowed are
/// problems. Throws qv::Exception when the folder itself cannot be read.
FolderScan ScanFolder(const std::string& folder, const ScanRules& rules = {});

/// The listing's default place: "listing.json" beside the folder, where it cannot list itself.
/// A folder reached through a link is resolved first, so the listing lies beside the folder
/// itself.
std::string DefaultListingPath(const std::string& folder);

/// The signature's place: the listing's path followed by ".sig".
std::string SignaturePath(const std::string& listingPath);

/// What to publish and where.
struct PublishRequest {
    std::string folder;       ///< the operator's folder: what to publish
    std::string listingPath;  ///< servedFolder/listing.json when servedFolder is set
    /// The folder the web server serves: the listing, its signature and launcher/ with the
    /// listed files go there and nothing else. Unset: `folder` is served as it lies (the old
    /// layout, kept for one release).
    std::optional<std::string> servedFolder;
    std::optional<std::string> privateKeyFile;  ///< signs the listing when set
    std::optional<int> expiresDays;             ///< the signature counts that many days
    std::optional<std::int64_t> serial;         ///< a publish serial above the highest one
    bool allowShrink = false;                   ///< a file may be less than half its previous size
    bool allowUnsigned = false;                 ///< an unsigned publish may follow a signed one
    std::set<std::string> allowedArchives;
};

/// What was written.
struct PublishResult {
    std::size_t entryCount = 0;
    std::string listingPath;
    std::optional<std::string> signaturePath;
    std::int64_t serial = 0;           ///< the publish serial signed, when signed
    std::vector<std::string> removed;  ///< served files no longer listed, removed
    std::vector<std::string> warnings;
    std::vector<std::string> patchReports;  ///< each patch's size against the full file
};

/// Scans the folder and publishes it. Each file is replaced atomically, in this order: the
/// publish record beside `folder` (so a serial once signed is never given again), the listed
/// files, the signature file (it holds the records of the new listing and of the one it
/// replaces, so each of the two verifies while the listing is being replaced), the listing;
/// served files no longer listed are removed last, so a launcher that holds the old listing
/// still finds its files until the new listing is in place. Dates are carried forward from the
/// listing being replaced. Writes nothing at all when anything is wrong: throws qv::Exception
/// whose message names every problem found.
PublishResult Publish(const PublishRequest& request);

}  // namespace qv::publish
