/*
 * Parses a root file into a ListingRoot, writes one back, and decides whether a new root may
 * follow the one held. Reading goes from JSON through RootOf, which refuses the whole text at the
 * first value out of form. Signatures cover the text RootSignedMessage builds from the fields, not
 * the JSON itself, so spacing and member order in the file do not matter, while the order of the
 * keys does. CheckNextRoot counts good signatures twice, first with the held root's keys and then
 * with the new root's own.
 */
#include "update/listing_root.h"

#include "platform/ed25519.h"
#include "platform/sha256.h"
#include "update/base64.h"
#include "update/listing_signature.h"
#include "update/sha256.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace qv {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kSignatureSize = 64;
// JSON numbers are exact to 2^53; a version or threshold beyond is no longer one number.
constexpr std::int64_t kLargestWholeNumber = std::int64_t(1) << 53;

// Exactly these members, no more: a root has one spelling of its meaning.
bool HasMembers(const Json& object, std::initializer_list<const char*> names) {
    // The names passed in are distinct, so an equal count with each name present leaves no room
    // for an unknown member.
    if (!object.is_object() || object.size() != names.size()) return false;
    return std::all_of(names.begin(), names.end(),
                       [&](const char* name) { return object.contains(name); });
}

// The parser stores an integer without a minus as unsigned, so -1 and 1.0 both stop at the type
// test. The range test comes before the cast, which then cannot change the value: 0 is refused,
// 2^53 passes, 2^53 + 1 does not.
std::optional<std::int64_t> WholeNumber(const Json& value) {
    if (!value.is_number_unsigned()) return std::nullopt;
    const std::uint64_t number = value.get<std::uint64_t>();
    if (number < 1 || number > std::uint64_t(kLargestWholeNumber)) return std::nullopt;
    return std::int64_t(number);
}

// Standard base64 with padding, as the keys and signatures are written.
std::optional<std::string> PaddedBase64Bytes(const Json& value, std::size_t size) {
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    // 32 bytes take 44 characters with padding and 64 bytes take 88; a key without its padding has
    // 43 and is refused here.
    if (text.size() % 4 != 0) return std::nullopt;
    const auto bytes = DecodeBase64(text);
    if (!bytes || bytes->size() != size) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::vector<std::string>> KeyList(const Json& value) {
    if (!value.is_array() || value.empty() || value.size() > kMaxRootKeys) return std::nullopt;
    std::vector<std::string> keys;
    for (const Json& item : value) {
        std::optional<std::string> key = PaddedBase64Bytes(item, kKeySize);
        // Compares decoded bytes; a linear search is enough for at most kMaxRootKeys.
        if (!key || std::find(keys.begin(), keys.end(), *key) != keys.end()) return std::nullopt;
        keys.push_back(std::move(*key));
    }
    return keys;
}

// Upper-case digits are refused because GoodRootSignatures compares ids as text with the
// lower-case ones from KeyId.
bool IsKeyId(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The spans have a fixed extent, so the key must hold 32 bytes and the signature 64 before the
// call: KeyList settles the first for a root that was read, GoodRootSignatures tests the second.
bool Verifies(const std::string& key, const std::string& message, const std::string& signature) {
    const auto* keyBytes = reinterpret_cast<const std::uint8_t*>(key.data());
    const auto* signatureBytes = reinterpret_cast<const std::uint8_t*>(signature.data());
    return VerifyEd25519(
        std::span<const std::uint8_t, kKeySize>(keyBytes, kKeySize), message,
        std::span<const std::uint8_t, kSignatureSize>(signatureBytes, kSignatureSize));
}

std::optional<ListingRoot> RootOf(const Json& document) {
    if (!HasMembers(document, {"signed", "signatures"})) return std::nullopt;
    const Json& body = document["signed"];
    // The member test has to come first, since operator[] on a const object must not be given a
    // missing name; get_ref likewise needs the string test before it.
    if (!HasMembers(body, {"kind", "version", "expires", "threshold", "rootKeys", "listingKeys"}) ||
        body["kind"] != "qvroot" || !body["expires"].is_string())
        return std::nullopt;
    ListingRoot root;
    const auto version = WholeNumber(body["version"]);
    const auto threshold = WholeNumber(body["threshold"]);
    const auto expires = ReadExpiryText(body["expires"].get_ref<const std::string&>());
    auto rootKeys = KeyList(body["rootKeys"]);
    auto listingKeys = KeyList(body["listingKeys"]);
    if (!version || !threshold || !expires || !rootKeys || !listingKeys ||
        std::size_t(*threshold) > rootKeys->size())
        return std::nullopt;
    root.version = *version;
    root.threshold = *threshold;
    root.expiresAt = *expires;
    root.rootKeys = std::move(*rootKeys);
    root.listingKeys = std::move(*listingKeys);
    const Json& signatures = document["signatures"];
    // An empty array passes here; such a root then falls short in CheckNextRoot, as a threshold
    // that was read is at least 1.
    if (!signatures.is_array() || signatures.size() > kMaxRootSignatures) return std::nullopt;
    for (const Json& item : signatures) {
        // Decoding only proves the form; the base64 text is what is kept, so WriteListingRoot
        // gives it back unchanged.
        if (!HasMembers(item, {"keyId", "signature"}) || !item["keyId"].is_string() ||
            !IsKeyId(item["keyId"].get_ref<const std::string&>()) ||
            !PaddedBase64Bytes(item["signature"], kSignatureSize))
            return std::nullopt;
        root.signatures.push_back(
            {item["keyId"].get<std::string>(), item["signature"].get<std::string>()});
    }
    return root;
}

}  // namespace

std::optional<ListingRoot> ReadListingRoot(std::string_view text) {
    if (text.size() > kMaxRootFileSize) return std::nullopt;
    // Without exceptions: a malformed file is an answer like any other, not an error.
    const Json document = Json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) return std::nullopt;
    return RootOf(document);
}

// Does not validate: an expiry that ExpiryText cannot write becomes an empty string, which
// ReadListingRoot refuses.
std::string WriteListingRoot(const ListingRoot& root) {
    Json rootKeys = Json::array();
    for (const std::string& key : root.rootKeys) rootKeys.push_back(EncodeBase64(key));
    Json listingKeys = Json::array();
    for (const std::string& key : root.listingKeys) listingKeys.push_back(EncodeBase64(key));
    Json signatures = Json::array();
    for (const RootSignature& signature : root.signatures)
        signatures.push_back(
            {{"keyId", signature.keyId}, {"signature", signature.signatureBase64}});
    // Members in the order the format is written down in, rather than nlohmann's sorted order.
    const std::string text =
        "{\"signed\":{\"kind\":\"qvroot\",\"version\":" + std::to_string(root.version) +
        ",\"expires\":" + Json(ExpiryText(root.expiresAt).value_or("")).dump() +
        ",\"threshold\":" + std::to_string(root.threshold) + ",\"rootKeys\":" + rootKeys.dump() +
        ",\"listingKeys\":" + listingKeys.dump() + "},\"signatures\":" + signatures.dump() + "}";
    return text;
}

// The signatures are left out, so adding one does not invalidate those already there. The line
// labels keep the roles apart: moving a key from rootKeys to listingKeys changes the message.
std::string RootSignedMessage(const ListingRoot& root) {
    std::string message = "qvroot-v1\nversion " + std::to_string(root.version) + "\nexpires " +
                          ExpiryText(root.expiresAt).value_or("") + "\nthreshold " +
                          std::to_string(root.threshold) + "\n";
    for (const std::string& key : root.rootKeys) message += "root-key " + EncodeBase64(key) + "\n";
    for (const std::string& key : root.listingKeys)
        message += "listing-key " + EncodeBase64(key) + "\n";
    return message;
}

std::string KeyId(std::string_view rawKey) {
    Sha256 digest;
    digest.Update(rawKey.data(), rawKey.size());
    return Sha256Hex(digest.Finish());
}

// Goes by key rather than by signature: records whose id matches none of `keys` are passed over,
// and the set of ids counts a key listed twice once. With keys A and B and good signatures by A, A
// and C, the result is 1.
std::size_t GoodRootSignatures(const ListingRoot& root, const std::vector<std::string>& keys) {
    const std::string message = RootSignedMessage(root);
    std::set<std::string> signedBy;
    for (const std::string& key : keys) {
        const std::string id = KeyId(key);
        for (const RootSignature& signature : root.signatures) {
            if (signature.keyId != id) continue;
            const auto bytes = DecodeBase64(signature.signatureBase64);
            // A record that fails does not end the search; a later one with the same id can still
            // count for this key.
            if (bytes && bytes->size() == kSignatureSize &&
                Verifies(key, message, std::string(bytes->begin(), bytes->end()))) {
                signedBy.insert(id);
                break;
            }
        }
    }
    return signedBy.size();
}

// With an expiry of 1000000 this is false at 1086399 and true from 1086400, a full day later.
bool ExpiredWithGrace(std::int64_t expiresAt, std::int64_t nowSeconds) {
    return nowSeconds > expiresAt && nowSeconds - expiresAt >= kExpiryGraceSeconds;
}

RootVerdict CheckNextRoot(const ListingRoot& trusted, const ListingRoot& candidate,
                          std::optional<std::int64_t> nowSeconds) {
    // From version 4 only 5 is taken, so a holder of 4 reaches 6 by way of 5.
    if (candidate.version != trusted.version + 1) return RootVerdict::NotNext;
    // The old root's keys and threshold vouch for the new one, whatever the new one says of
    // itself: a root cannot lower the bar it was let in by.
    if (GoodRootSignatures(candidate, trusted.rootKeys) < std::size_t(trusted.threshold))
        return RootVerdict::ShortOfTrusted;
    // A key that is in both roots counts in both checks with the same signature.
    if (GoodRootSignatures(candidate, candidate.rootKeys) < std::size_t(candidate.threshold))
        return RootVerdict::ShortOfOwn;
    // Expiry comes last, so Expired is reported only for a root that had enough signatures.
    if (nowSeconds && ExpiredWithGrace(candidate.expiresAt, *nowSeconds))
        return RootVerdict::Expired;
    return RootVerdict::Accepted;
}

}  // namespace qv
