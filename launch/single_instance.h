#pragma once
// One launcher per game folder: a player who starts it twice gets one run, not two that start
// the game twice or end each other's.

namespace qv::launch {

/// Claims the working folder for this launcher until it ends. False when another launcher
/// holds it: this one then has nothing to do. True when claimed, and also when the folder
/// cannot be claimed at all (a file system that keeps no such claims), so that the run goes on.
bool ClaimWorkingFolder();

/// Lets go of the working folder, so that a launcher started from here can claim it.
void ReleaseWorkingFolder();

}  // namespace qv::launch
