// A root file comes from the listing endpoint like the listing itself: its reader must refuse
// anything that is not one, and a root it reads must be written back as the same root.

#include "tests/fuzz/fuzz_input.h"
#include "update/listing_root.h"

#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so AddressSanitizer sees any read past the end.
    const std::vector<char> block(data, data + size);
    const auto root = qv::ReadListingRoot(std::string_view(block.data(), size));
    if (!root) return 0;
    qv::fuzz::Require(root->threshold >= 1 &&
                          std::size_t(root->threshold) <= root->rootKeys.size() &&
                          !root->listingKeys.empty(),
                      "a root read has a threshold within its keys and a listing key");
    qv::fuzz::Require(qv::ReadListingRoot(qv::WriteListingRoot(*root)) == root,
                      "a root read is written back as the same root");
    qv::fuzz::Require(!qv::RootSignedMessage(*root).empty(), "a root read has signed bytes");
    return 0;
}
