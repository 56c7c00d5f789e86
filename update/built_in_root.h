#pragma once
// The root of trust the program is built with: root.1.json as it was given to the build
// (empty when the build names none, and the single listing key rules as before).

#include <string_view>

namespace qv {

std::string_view BuiltInListingRootText();

}  // namespace qv
