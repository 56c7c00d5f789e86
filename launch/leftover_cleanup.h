#pragma once
// What a killed run left in the game folder goes at the next start.

namespace qv::launch {

/// Removes the launcher's own temporary files from the working folder (see
/// IsLeftoverTemporaryName) but the parts of downloads kept to be resumed, with their records,
/// and records that keep no part; nothing else is touched. One that cannot be removed now (held
/// open, a folder that refuses) stays for the next start to try again. Call only while this
/// launcher holds the folder, or it could take another run's download from under it.
void RemoveLeftoverTemporaryFiles();

}  // namespace qv::launch
