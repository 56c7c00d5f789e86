/*
 * Turns the first program argument into launch flags.
 */
#include "launch/command_line.h"

namespace qv {

// The size test guards arguments[1]; "-x" gives {false, true}, label only.
LaunchMode LaunchModeFromArguments(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2 || arguments[1].empty()) return {};
    return {arguments[1] == "-dev", true};
}

}  // namespace qv
