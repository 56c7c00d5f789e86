#pragma once
// The offline root's ceremony: making root 1, signing a root by one key holder at a time, and
// writing the next root. None of it is needed to publish a listing.

#include "update/listing_root.h"

#include <optional>
#include <string>
#include <vector>

namespace qv::publish {

/// What "root init" and "root rotate" put in a root. A key is given as a private key file
/// (as keygen writes it) or as the public key's base64 (as public-key prints it).
struct RootRequest {
    std::optional<std::int64_t> threshold;
    std::optional<std::int64_t> expiresDays;
    std::vector<std::string> rootKeys;
    std::vector<std::string> listingKeys;
};

/// The 32 raw bytes of the public key named by `keyOrFile`. Throws qv::Exception.
std::string PublicKeyOf(const std::string& keyOrFile);

/// Root 1, unsigned, from `request` (all of it needed). Throws qv::Exception (Format) for a
/// threshold that is not from 1 to the number of root keys, or a key given twice.
ListingRoot InitialRoot(const RootRequest& request, std::int64_t nowSeconds);

/// Root N+1 after `previous`, unsigned: what `request` gives replaces the previous root's.
ListingRoot NextRoot(const ListingRoot& previous, const RootRequest& request,
                     std::int64_t nowSeconds);

/// `root` with the signature of the key in `privateKeyFile` added (one of an earlier
/// signature by the same key replaced). Throws qv::Exception.
ListingRoot SignRoot(const ListingRoot& root, const std::string& privateKeyFile);

/// The root read from `path`; throws qv::Exception naming the file when it is not one.
ListingRoot ReadRootFile(const std::string& path);

/// The newest root.N.json in `servedFolder` (the highest N), or nullopt when it holds none.
std::optional<std::string> NewestServedRoot(const std::string& servedFolder);

/// True for the names a root is served by: "root.N.json", N a whole number from 1.
bool IsRootFileName(std::string_view name);

/// Checks that launchers holding the served folder's newest root would take `root` (the next
/// version, signed by that root's threshold of its keys and its own threshold of its own;
/// root 1 only by its own), then puts it in `servedFolder` as root.N.json. Throws
/// qv::Exception saying what is missing, with nothing written.
std::string PublishRoot(const ListingRoot& root, const std::string& servedFolder,
                        std::int64_t nowSeconds);

/// Refuses (qv::Exception) a listing key that the root at `rootFile` does not list.
void RequireListedKey(const std::string& rootFile, const std::string& privateKeyFile);

/// The lines "root sign" and "root show" print about `root`: its version, expiry, threshold,
/// and each key's id with whether it has signed.
std::string DescribeRoot(const ListingRoot& root);

/// Runs "qvpublish root ARGS..."; gives the exit code.
int RunRootCommand(const std::vector<std::string>& args);

}  // namespace qv::publish
