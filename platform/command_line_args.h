#pragma once
// Turns a parameter text into separate arguments by the rules of Windows command lines, so a
// parameter text quoted for a Windows program splits into the same arguments here.

#include <string>
#include <string_view>
#include <vector>

namespace qv::process {

/// Splits `parameters` as CommandLineToArgvW splits what follows the program name. Its rules
/// look only at ASCII characters, so UTF-8 text splits into whole characters.
std::vector<std::string> SplitParameters(std::string_view parameters);

/// Quotes `argument` so that SplitParameters gives it back as exactly one argument, whatever
/// spaces, quotes or backslashes it holds. A text that needs no quoting is returned as it is.
std::string QuoteArgument(std::string_view argument);

/// The parameter text that SplitParameters turns back into `arguments`.
std::string JoinArguments(const std::vector<std::string>& arguments);

}  // namespace qv::process
