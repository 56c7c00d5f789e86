#pragma once
// The listing's token pass on simdjson: its document parser checks the text, and the token
// positions are those its first stage found.

#include "platform/listing_tokens.h"

namespace qv::listing {

/// The pass on simdjson (see ListingTokenPass).
ListingTokens FindTokensWithSimdjson(std::string_view text);

}  // namespace qv::listing
