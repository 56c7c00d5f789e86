#pragma once
// File modes that depend on the process's creation mask.

namespace qv {

/// Gives the open file `fd` the mode a newly created program gets (0777 less the process's
/// creation mask). Throws qv::Exception when the system refuses.
void SetNewProgramMode(int fd);

}  // namespace qv
