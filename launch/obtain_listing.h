#pragma once
// The listing this run walks, found through the form's transfers (update/listing_source.h).

#include "update/listing_reader.h"

#include <optional>

class Thelper;

namespace qv {

/// The listing this run walks. The endpoint in use (`API_SERVER`) is asked first; when its
/// listing cannot be fetched, is refused by its signature or is not a JSON array, the other
/// listing endpoint is asked once, under the same rules, and its listing is used when it
/// counts. The endpoint remembered for later runs stays as it is. nullopt when there is
/// nothing to walk: the service said "nil" or nothing, or neither endpoint could give a
/// listing and the endpoint in use's failure has been shown in an error box. Throws
/// qv::Exception (kind Format) when the endpoint in use's listing is not a JSON array and the
/// other one gives none either.
std::optional<listing::ReadResult> ObtainListing(Thelper& helper);

}  // namespace qv
