/*
 * Finds the tokens by passing the text on to the portable search.
 */
#include "platform/listing_tokens.h"
#include "platform/portable/portable_listing_tokens.h"

namespace qv::listing {

ListingTokens FindListingTokens(std::string_view text) {
    return FindTokensPortably(text);
}

}  // namespace qv::listing
