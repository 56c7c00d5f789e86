#pragma once
// What a killed run left in the game folder goes at the next start.

namespace qv::launch {

/// Removes the launcher's own temporary files (IsLeftoverTemporaryName) from the working folder,
/// but for download parts kept to be resumed with their records; one that cannot go now stays
/// for the next start. Call only while holding the folder, or another run's download could go.
void RemoveLeftoverTemporaryFiles();

}  // namespace qv::launch
