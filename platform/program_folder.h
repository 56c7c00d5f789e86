#pragma once
// Where the running program's own file lies: the tools shipped beside it and its settings file
// are found there, never through the working folder or a search path.

#include <string>

namespace qv::app {

/// The absolute path of the folder that holds the running program, in the system's bytes,
/// without a trailing separator.
std::string ProgramFolder();

}  // namespace qv::app
