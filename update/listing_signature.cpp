/*
 * Reads and writes the signature file, builds the bytes a listing's signature covers, and decides
 * whether a listing may be used. DecideSignedListing parses the whole file first, then rebuilds
 * the signed message for each record from that record's serial and expiry, and weighs those two
 * only once a key has verified them. Nothing is remembered between calls: the caller passes in the
 * highest serial accepted so far and gets the accepted one back. ExpiryText and ReadExpiryText
 * must stay in step, since the expiry is signed as text.
 */
#include "update/listing_signature.h"

#include "platform/ed25519.h"
#include "update/base64.h"
#include "update/iso8601.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv {
namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kSignatureSize = 64;

// The signature's form: standard base64 with its padding (a length that is a multiple of four).
std::optional<std::vector<std::uint8_t>> DecodePaddedBase64(std::string_view text) {
    // A 64-byte signature takes 88 characters with its padding; the 86 left without it are refused
    // here.
    if (text.size() % 4 != 0) return std::nullopt;
    return DecodeBase64(text);
}

bool Verifies(std::string_view message, const std::vector<std::uint8_t>& signature,
              std::string_view publicKey) {
    // The sizes are checked by the caller; the bytes are taken as they are.
    const auto* key = reinterpret_cast<const std::uint8_t*>(publicKey.data());
    return VerifyEd25519(
        std::span<const std::uint8_t, kKeySize>(key, kKeySize), message,
        std::span<const std::uint8_t, kSignatureSize>(signature.data(), kSignatureSize));
}

// 9999-12-31T23:59:59Z, the last instant the expiry's four-digit year can write.
constexpr std::int64_t kLastInstant = 253402300799;

// A serial as the file writes it: decimal digits without a leading zero, from 1, fitting 63 bits.
std::optional<std::int64_t> ReadSerial(std::string_view text) {
    // The largest 63-bit number has 19 digits. With no leading zero a serial has one spelling, so
    // std::to_string in SignedMessage gives back the text that was read.
    if (text.empty() || text.size() > 19 || text[0] == '0') return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Tested before multiplying, as signed overflow is undefined. At 922337203685477580 a
        // further digit 7 gives exactly the maximum and passes, while for 8 the limit drops to
        // 922337203685477579 and the serial is refused.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::optional<std::int64_t> ReadExpiryText(std::string_view text) {
    constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != kShape.size()) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A 'd' in the shape stands for a digit and any other character for itself, so fractions
        // and offsets never get as far as ReadIso8601Utc.
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
    }
    const std::optional<std::int64_t> milliseconds = ReadIso8601Utc(text);
    // Instants before 1970 are refused, the same lower bound as in ExpiryText.
    if (!milliseconds || *milliseconds < 0) return std::nullopt;
    return *milliseconds / 1000;
}

namespace {

std::optional<SignatureRecord> ReadRecord(std::string_view line) {
    const std::size_t first = line.find(' ');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = line.find(' ', first + 1);
    // Exactly two spaces make three fields. A doubled space, as in "7  abc", leaves the expiry
    // empty, and ReadExpiryText refuses that.
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos)
        return std::nullopt;
    SignatureRecord record;
    const std::optional<std::int64_t> serial = ReadSerial(line.substr(0, first));
    if (!serial) return std::nullopt;
    record.serial = *serial;
    const std::string_view expiry = line.substr(first + 1, second - first - 1);
    // A dash leaves expiresAt unset, and such a record never expires.
    if (expiry != "-") {
        record.expiresAt = ReadExpiryText(expiry);
        if (!record.expiresAt) return std::nullopt;
    }
    // The base64 is not decoded here: a record with a malformed signature is skipped later by
    // DecideSignedListing, without costing the file its other records.
    record.signatureBase64 = std::string(line.substr(second + 1));
    if (record.signatureBase64.empty()) return std::nullopt;
    return record;
}

}  // namespace

// For serial 7 without an expiry the message is "qvlisting-v2\n7\n-\n" followed by the listing's
// bytes as they are. Because serial and expiry are signed too, changing either in the file makes
// the signature fail.
std::string SignedMessage(std::int64_t serial, std::optional<std::int64_t> expiresAt,
                          std::string_view listing) {
    const std::optional<std::string> expiry = ExpiryText(expiresAt);
    std::string message =
        "qvlisting-v2\n" + std::to_string(serial) + "\n" + expiry.value_or(std::string()) + "\n";
    message.append(listing);
    return message;
}

std::optional<std::string> ExpiryText(std::optional<std::int64_t> expiresAt) {
    using namespace std::chrono;
    if (!expiresAt) return "-";
    // The upper bound keeps the year to four digits, so the result has the 20 characters
    // ReadExpiryText asks for.
    if (*expiresAt < 0 || *expiresAt > kLastInstant) return std::nullopt;
    const sys_seconds instant{seconds{*expiresAt}};
    // Whole days give the date and the remainder, under 24 hours, the time: 90000 is day 1 plus
    // 3600 seconds, "1970-01-02T01:00:00Z".
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss time{instant - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()));
    return std::string(text);
}

std::optional<std::vector<SignatureRecord>> ReadSignatureFile(std::string_view text) {
    // One final line break is optional. A second one leaves an empty line, which ReadRecord
    // refuses, and with it the whole file.
    if (text.ends_with('\n')) text.remove_suffix(1);
    std::vector<SignatureRecord> records;
    bool header = true;
    while (true) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (header) {
            if (line != kSignatureFileHeader) return std::nullopt;
            header = false;
        } else {
            std::optional<SignatureRecord> record = ReadRecord(line);
            // The count is tested before adding, so a file with exactly kMaxSignatureRecords
            // passes and one more record refuses it.
            if (!record || records.size() == kMaxSignatureRecords) return std::nullopt;
            records.push_back(std::move(*record));
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    if (records.empty()) return std::nullopt;
    return records;
}

std::string WriteSignatureFile(std::span<const SignatureRecord> records) {
    std::string text(kSignatureFileHeader);
    text += '\n';
    for (const SignatureRecord& record : records) {
        const std::optional<std::string> expiry = ExpiryText(record.expiresAt);
        if (record.serial < 1 || !expiry) {
            throw std::invalid_argument(
                "a signature record needs a serial from 1 and an "
                "expiry within the years 1970 to 9999");
        }
        text += std::to_string(record.serial) + ' ' + *expiry + ' ' + record.signatureBase64 + '\n';
    }
    return text;
}

ListingDecision DecideSignedListing(std::string_view listing, std::string_view signatureFile,
                                    std::string_view publicKey, std::int64_t highestAccepted,
                                    std::int64_t nowSeconds) {
    // The span needs a std::string to point at; this copy outlives the call. No grace is given
    // here.
    const std::string key(publicKey);
    return DecideSignedListing(listing, signatureFile, std::span<const std::string>(&key, 1),
                               highestAccepted, nowSeconds, 0);
}

ListingDecision DecideSignedListing(std::string_view listing, std::string_view signatureFile,
                                    std::span<const std::string> publicKeys,
                                    std::int64_t highestAccepted, std::int64_t nowSeconds,
                                    std::int64_t graceSeconds) {
    const std::optional<std::vector<SignatureRecord>> records = ReadSignatureFile(signatureFile);
    if (!records) return {};
    ListingDecision decision;
    bool older = false;
    bool expired = false;
    // Every record is looked at, whatever came before. With highestAccepted 5 and verified,
    // unexpired records 4, 7 and 6, the first marks `older`, 7 is accepted, and 6 does not replace
    // it.
    for (const SignatureRecord& record : *records) {
        const std::optional<std::vector<std::uint8_t>> signature =
            DecodePaddedBase64(record.signatureBase64);
        if (!signature || signature->size() != kSignatureSize) continue;
        const std::string message = SignedMessage(record.serial, record.expiresAt, listing);
        // Without the library nothing verifies, so nothing is trusted.
        const bool verified =
            std::any_of(publicKeys.begin(), publicKeys.end(), [&](const std::string& publicKey) {
                return publicKey.size() == kKeySize && Verifies(message, *signature, publicKey);
            });
        if (!verified) continue;
        // An equal serial is not older, so the listing accepted last can be accepted again. An
        // expiry of 1000 with a grace of 100 counts as passed from 1100 on.
        if (record.serial < highestAccepted) {
            older = true;
        } else if (record.expiresAt && nowSeconds - graceSeconds >= *record.expiresAt) {
            expired = true;
        } else if (decision.verdict != ListingVerdict::Accepted ||
                   record.serial > decision.serial) {
            decision = {ListingVerdict::Accepted, record.serial};
        }
    }
    // One acceptable record outweighs any older or expired ones, and Older is reported before
    // Expired, whatever their order in the file.
    if (decision.verdict == ListingVerdict::Accepted) return decision;
    if (older) return {ListingVerdict::Older, 0};
    if (expired) return {ListingVerdict::Expired, 0};
    return {};
}

std::string_view RefusalText(ListingVerdict verdict) {
    switch (verdict) {
        case ListingVerdict::Accepted:
            return {};
        case ListingVerdict::NotVerified:
            return "The update listing's signature did not verify, so nothing was updated.";
        case ListingVerdict::Older:
            return "The update listing is older than one already used, so nothing was updated.";
        case ListingVerdict::Expired:
            return "The update listing has expired, so nothing was updated.";
    }
    // Reached only by a value outside the enumerators; it gets a refusal rather than the empty
    // text that goes with Accepted.
    return "The update listing's signature did not verify, so nothing was updated.";
}

}  // namespace qv
