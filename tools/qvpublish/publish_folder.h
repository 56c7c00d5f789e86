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

/// Reads every item of `folder` once (names, sizes, times, hashes), keeping as problems what
/// must not be published: sub-folders, special files, changing files, keys, archives. Throws
/// qv::Exception when the folder itself cannot be read.
FolderScan ScanFolder(const std::string& folder, const ScanRules& rules = {});

/// "listing.json" beside the folder (a link resolved), where the listing cannot list itself.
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

/// Scans the folder and publishes it, each file replaced atomically in an order that lets a
/// launcher holding either listing find its files and signature; writes nothing when anything
/// is wrong, throwing qv::Exception that names every problem found.
PublishResult Publish(const PublishRequest& request);

}  // namespace qv::publish
