#include "launch/single_instance.h"

#include "platform/folder_lock.h"

namespace qv::launch {
namespace {

// Held from the claim to the end of the process, or until let go.
platform::ClaimHolder& Holder() {
    static platform::ClaimHolder holder;
    return holder;
}

}  // namespace

bool ClaimWorkingFolder() {
    platform::FolderClaim claim = platform::ClaimFolder(".");
    if (claim.outcome == platform::ClaimOutcome::HeldElsewhere) return false;
    Holder() = std::move(claim.holder);
    return true;
}

bool HoldsWorkingFolder() {
    return static_cast<bool>(Holder());
}

void ReleaseWorkingFolder() {
    Holder().reset();
}

}  // namespace qv::launch
