#pragma once
// The listing's token pass in standard C++ alone, for platforms without simdjson: nlohmann's
// parser checks the text, held to the rules of every pass, and a scan of the checked text
// finds the tokens.

#include "platform/listing_tokens.h"

namespace qv::listing {

/// The portable pass (see ListingTokenPass).
ListingTokens FindTokensPortably(std::string_view text);

}  // namespace qv::listing
