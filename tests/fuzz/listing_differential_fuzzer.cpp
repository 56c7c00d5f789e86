// The listing must read alike on every platform. Input: a listing text. Property: the simdjson
// pass and the portable pass, each through the same reader, give the same error and the same
// entries (objects told apart, names and values, in order); for a text both take, they find
// the same tokens.

#include "platform/linux/simdjson_listing_tokens.h"
#include "platform/portable/portable_listing_tokens.h"
#include "tests/fuzz/fuzz_input.h"
#include "update/listing_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

using qv::fuzz::Require;
namespace listing = qv::listing;

void CompareTokens(std::string_view text) {
    listing::PaddedText padded(text.size());
    std::memcpy(padded.data(), text.data(), text.size());
    padded.Resize(text.size());
    const listing::ListingTokens fast = listing::FindTokensWithSimdjson(padded.view());
    // Copied: the next run of a pass may reuse the room its positions lie in.
    const std::vector<std::uint32_t> fastPositions(fast.positions.begin(), fast.positions.end());
    const listing::ListingTokens portable = listing::FindTokensPortably(padded.view());
    Require(fast.error == portable.error, "both passes give the same error");
    Require(std::equal(fastPositions.begin(), fastPositions.end(), portable.positions.begin(),
                       portable.positions.end()),
            "both passes find the same tokens");
}

void CompareEntries(const listing::ReadResult& fast, const listing::ReadResult& portable) {
    Require(fast.error == portable.error, "both readings give the same error");
    const auto& a = fast.listing.entries();
    const auto& b = portable.listing.entries();
    Require(a.size() == b.size(), "both readings give as many entries");
    for (std::size_t i = 0; i < a.size(); ++i) {
        Require(a[i].isObject == b[i].isObject, "both readings tell objects apart alike");
        Require(a[i].pairs.size() == b[i].pairs.size(), "both readings give as many pairs");
        for (std::size_t j = 0; j < a[i].pairs.size(); ++j) {
            Require(a[i].pairs[j].name == b[i].pairs[j].name, "both readings give the same names");
            Require(a[i].pairs[j].value == b[i].pairs[j].value,
                    "both readings give the same values");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CompareTokens(text);
    const listing::ReadResult fast = listing::ReadListing(text, listing::FindTokensWithSimdjson);
    const listing::ReadResult portable = listing::ReadListing(text, listing::FindTokensPortably);
    CompareEntries(fast, portable);
    Require(fast.error == listing::ReadError::None || fast.listing.entries().empty(),
            "a refused listing has no entries");
    return 0;
}
