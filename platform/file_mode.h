#pragma once
// File modes that depend on the process's creation mask.

#include <cstdint>

namespace qv {

/// Gives the open file `file` (a ReplacingFile's handle) the mode a newly created program gets
/// (0777 less the process's creation mask). Throws qv::Exception when the system refuses.
void SetNewProgramMode(std::intptr_t file);

}  // namespace qv
