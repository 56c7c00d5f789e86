#pragma once
// The listing this run walks, found through the form's transfers (update/listing_source.h).

#include "update/listing_reader.h"

#include <optional>

class Thelper;

namespace qv {

/// The listing this run walks: `API_SERVER`'s, or, when that cannot be fetched, fails its
/// signature or is no JSON array, the other endpoint's (the remembered endpoint stays). nullopt
/// when there is nothing to walk ("nil", nothing, or no listing anywhere, after an error box).
/// Throws qv::Exception (Format) when neither endpoint gives one and `API_SERVER`'s is no array.
std::optional<listing::ReadResult> ObtainListing(Thelper& helper);

}  // namespace qv
