#pragma once
// An advisory claim on a folder that one process at a time can hold. It lasts until the holder
// lets go or the process ends, however it ends, and programs started meanwhile do not inherit it.

#include <memory>
#include <string>

namespace qv::platform {

/// How a claim on a folder went.
enum class ClaimOutcome {
    Claimed,        ///< this process holds the folder now
    HeldElsewhere,  ///< another process holds it
    NotClaimable,   ///< the folder cannot be opened or its file system keeps no such claims
};

/// Holds a claim while it lives (an open folder on Linux, a named mutex on Windows); moved,
/// never copied; resetting it lets go.
class ClaimHolder {
  public:
    /// What the system holds the claim by; each platform defines its own.
    struct Handle;
    ClaimHolder() noexcept;
    explicit ClaimHolder(std::unique_ptr<Handle> handle) noexcept;
    ~ClaimHolder();
    ClaimHolder(ClaimHolder&&) noexcept;
    ClaimHolder& operator=(ClaimHolder&&) noexcept;
    ClaimHolder(const ClaimHolder&) = delete;
    ClaimHolder& operator=(const ClaimHolder&) = delete;

    /// True while a claim is held.
    explicit operator bool() const noexcept { return handle_ != nullptr; }
    /// Lets go of the claim, if one is held.
    void reset() noexcept;

  private:
    std::unique_ptr<Handle> handle_;
};

/// A claim on a folder and, while it is held, what holds it.
struct FolderClaim {
    ClaimOutcome outcome = ClaimOutcome::NotClaimable;
    /// Holds the claim while it lives; resetting it lets go.
    ClaimHolder holder;
};

/// Claims the folder `path` (system bytes; "." for the working folder) without waiting. It needs
/// no file in the folder, so a folder that refuses new files can be claimed too.
FolderClaim ClaimFolder(const std::string& path);

}  // namespace qv::platform
