#pragma once
// A launcher fetches qv.exe again only when its LastChanged is later than the one it has, so a
// publish moves a changed file's date forward whatever time the file itself carries.

#include "tools/qvpublish/listing_format.h"
#include "update/listing_signature.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::publish {

/// A file as the previous listing gave it.
struct PreviousEntry {
    std::int64_t lastChangedMs = 0;
    std::string sha256;
    std::optional<std::int64_t> length;  ///< its Length, when that is a whole number
    bool operator==(const PreviousEntry&) const = default;
};

/// The previous listing's files by name.
using PreviousListing = std::map<std::string, PreviousEntry, std::less<>>;

/// Reads the listing being replaced. Entries without a readable LastChanged or a Sha256 are
/// left out (they vouch for nothing). nullopt when the text is not a listing: not a JSON array,
/// or an element that is not an object carrying ObjectName; `problem` then says which.
std::optional<PreviousListing> ReadPreviousListing(std::string_view json,
                                                   std::string* problem = nullptr);

/// How far a file's modification time may lie ahead of the clock: clocks of the machines that
/// copy a build in differ by a little, never by more.
inline constexpr std::int64_t kMaxFutureMs = 5 * 60 * 1000;

/// An unchanged digest keeps its previous date; a changed file gets the later of its time
/// (lastChangedMs on the way in) and the previous date plus 1 s. Gives a problem ("NAME: reason")
/// for each file more than kMaxFutureMs after `nowMs`.
std::vector<std::string> CarryDatesForward(std::vector<ListingEntry>& entries,
                                           const PreviousListing& previous, std::int64_t nowMs);

/// What the signature file being replaced gives the next publish.
struct PreviousSignatures {
    std::int64_t highestSerial = 0;  ///< the next publish takes the serial after it
    std::vector<SignatureRecord> records;
};

/// Reads the signature file being replaced: the current format, or the older single line of
/// base64 (serial 0, no record that can be carried on). nullopt for anything else.
std::optional<PreviousSignatures> ReadPreviousSignatures(std::string_view text);

}  // namespace qv::publish
