#pragma once
// The command line the program was started with, kept aside before the toolkit starts: the
// toolkit is given the program's name alone, so no option a player types changes how it runs.

#include <string>
#include <vector>

namespace qv::app {

/// Records `argv` as the program's command line; called once by the program entry.
void SetProgramArguments(int argc, const char* const* argv);

/// The recorded command line, the program's own name first, each argument as the bytes it came
/// as (UTF-8 text); empty when none was recorded.
const std::vector<std::string>& ProgramArguments();

}  // namespace qv::app
