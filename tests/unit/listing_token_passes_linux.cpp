/*
 * Gives the reader's tests both token passes of the Linux build, simdjson first, then portable.
 */
#include "platform/linux/simdjson_listing_tokens.h"
#include "platform/portable/portable_listing_tokens.h"
#include "tests/unit/listing_token_passes.h"

namespace qv::listing {

std::vector<NamedTokenPass> TokenPasses() {
    return {{"simdjson", FindTokensWithSimdjson}, {"portable", FindTokensPortably}};
}

}  // namespace qv::listing
