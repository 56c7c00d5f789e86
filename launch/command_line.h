#pragma once

#include <string>
#include <vector>

namespace qv {

/// What the command line switches on: developer mode for "-dev" as the first argument
/// (whole text, case-sensitive), and the label for any non-empty first argument.
struct LaunchMode {
    bool devMode = false;
    bool showDevModeLabel = false;
};

/// Reads the mode from the program's arguments; `arguments[0]` is the program itself.
LaunchMode LaunchModeFromArguments(const std::vector<std::string>& arguments);

}  // namespace qv
