#pragma once
// qvpublish's record of its last publish, kept outside the served folder: launchers refuse a
// serial below one they have used, so the serial must outlive a deleted signature file.

#include "update/listing_signature.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::publish {

/// What the record file holds.
struct PublishRecord {
    std::int64_t highestSerial = 0;  ///< 0 when nothing was ever signed
    bool lastSigned = false;
    /// The last listing signed, exactly as served, and the record that vouches for it.
    std::optional<SignatureRecord> listingRecord;
    std::string listing;
    bool operator==(const PublishRecord&) const = default;
};

/// The record's place: "NAME.publish-record" beside the folder NAME published from.
std::string RecordPathFor(const std::string& sourceFolder);

/// The record file's text.
std::string WriteRecord(const PublishRecord& record);

/// The record in `text`; nullopt when the text is not a record file.
std::optional<PublishRecord> ReadRecord(std::string_view text);

/// The serial the next signed publish takes, or a refusal.
struct SerialChoice {
    std::int64_t serial = 0;
    std::string problem;  ///< empty when `serial` holds
};

/// The serial after the highest one signed (the record's or the signature file's, whichever is
/// higher), or `requested` when that is above them: a serial may be raised, never lowered or
/// used twice, since a launcher that has used it refuses every listing below it.
SerialChoice ChooseSerial(std::int64_t recorded, std::int64_t inSignatureFile,
                          std::optional<std::int64_t> requested);

/// Why an unsigned publish must not go ahead, or an empty text: one after a signed publish
/// breaks every launcher that holds the key, so it needs `allowUnsigned`.
std::string UnsignedProblem(bool lastSigned, bool allowUnsigned, std::string_view whereSeen);

}  // namespace qv::publish
