#pragma once
// An advisory claim on a folder that one process at a time can hold. It lasts until the holder
// lets go or the process ends, however it ends, and programs started meanwhile do not inherit it.

#include "platform/unique_fd.h"

#include <string>

namespace qv::platform {

/// How a claim on a folder went.
enum class ClaimOutcome {
    Claimed,        ///< this process holds the folder now
    HeldElsewhere,  ///< another process holds it
    NotClaimable,   ///< the folder cannot be opened or its file system keeps no such claims
};

/// A claim on a folder and, while it is held, the handle that holds it.
struct FolderClaim {
    ClaimOutcome outcome = ClaimOutcome::NotClaimable;
    /// Holds the claim while open; resetting it lets go.
    UniqueFd holder;
};

/// Claims the folder `path` (system bytes; "." for the working folder) without waiting. It needs
/// no file in the folder, so a folder that refuses new files can be claimed too.
FolderClaim ClaimFolder(const std::string& path);

}  // namespace qv::platform
