#pragma once
// What a killed run left in the game folder goes at the next start.

namespace qv::launch {

/// Removes the launcher's own temporary files (IsLeftoverTemporaryName) from the working
/// folder; one that cannot go now stays for the next start. Call only while holding the
/// folder, or another run's download could be taken from under it.
void RemoveLeftoverTemporaryFiles();

}  // namespace qv::launch
