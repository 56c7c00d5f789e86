#pragma once
// The visual style: embedded style sheets, each naming itself in its first comment
// ("/* Style: Name */"), chosen by that name.

#include <string>
#include <string_view>

namespace qv::style {

/// The name a style sheet gives itself, or empty text when it names none.
std::string DeclaredName(std::string_view styleSheet);

/// Applies the embedded style whose name equals `name` ignoring case. When none does, shows
/// "Style '<name>' not found" if asked to, and reports false; the default look stays.
bool TrySetStyle(std::string_view name, bool showErrorDialog);

}  // namespace qv::style
