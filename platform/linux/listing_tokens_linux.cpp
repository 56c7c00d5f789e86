/*
 * Finds listing tokens by handing the text to the simdjson-based search.
 */
#include "platform/linux/simdjson_listing_tokens.h"
#include "platform/listing_tokens.h"

namespace qv::listing {

ListingTokens FindListingTokens(std::string_view text) {
    return FindTokensWithSimdjson(text);
}

}  // namespace qv::listing
