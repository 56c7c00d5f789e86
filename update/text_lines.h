#pragma once
// A text taken apart into lines and put together again, as a list of lines holds it.

#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// The lines of `text`, split at CR LF, CR or LF. A break at the very end starts no further
/// line, so "" has no line and "\n" one empty line.
std::vector<std::string_view> SplitLines(std::string_view text);

/// Every line followed by CR LF.
std::string JoinLinesCrLf(const std::vector<std::string_view>& lines);

}  // namespace qv
