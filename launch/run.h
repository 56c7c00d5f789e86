#pragma once
// The launcher's run from its command line, called by each platform's program entry.

namespace qv::launch {

/// Runs the launcher with `argv` (UTF-8 text, the program's name first) and gives the program's
/// exit code: 0 however the run ended.
int Run(int argc, char* argv[]);

}  // namespace qv::launch
