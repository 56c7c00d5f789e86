#pragma once
// Starting a program as a process of its own that does not depend on ours.

#include "platform/process_table.h"

#include <string>
#include <vector>

namespace qv::process {

/// Starts the executable file `file`, named relative to the working folder and never looked up
/// on a search path, with `arguments` passed one by one as given (no shell sees them). The file
/// and the arguments are the bytes the system takes, byte for byte, so paths need not be valid
/// in any encoding. The new process is detached: it is not our child and outlives us. It gets
/// our environment without QV_ACCESS_KEY. Where the system tells when a program is ready for
/// input (Windows), waits up to three seconds for that. Gives its id, or 0 when it could not be
/// started (the file is missing, not executable or of a format the system cannot run).
ProcessId StartDetached(const std::string& file, const std::vector<std::string>& arguments);

}  // namespace qv::process
