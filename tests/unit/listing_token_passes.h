#pragma once
// The listing token passes that this platform's build holds, so that the reader's tests run
// with each of them: the platform's own and the portable one where they differ.

#include "platform/listing_tokens.h"

#include <ostream>
#include <vector>

namespace qv::listing {

struct NamedTokenPass {
    const char* name;  ///< letters only: it names the tests
    ListingTokenPass find;
};

inline void PrintTo(const NamedTokenPass& pass, std::ostream* out) {
    *out << pass.name;
}

/// Every pass of this platform's build.
std::vector<NamedTokenPass> TokenPasses();

}  // namespace qv::listing
