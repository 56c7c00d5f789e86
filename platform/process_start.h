#pragma once
// Starting a program as a process of its own that does not depend on ours.

#include "platform/process_table.h"

#include <string>
#include <vector>

namespace qv::process {

/// Starts `file` (relative to the working folder, never searched for) with `arguments`, both as
/// system bytes and no shell, detached so that it outlives us, without QV_ACCESS_KEY in its
/// environment; on Windows waits up to 3 s for it to be ready for input. Gives its id, or 0.
ProcessId StartDetached(const std::string& file, const std::vector<std::string>& arguments);

}  // namespace qv::process
