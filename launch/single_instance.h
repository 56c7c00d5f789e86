#pragma once
// One launcher per game folder: a player who starts it twice gets one run, not two that start
// the game twice or end each other's.

namespace qv::launch {

/// Claims the working folder for this launcher until it ends. False when another launcher
/// holds it: this one then has nothing to do. True when claimed, and also when the folder
/// cannot be claimed at all (a file system that keeps no such claims), so that the run goes on.
bool ClaimWorkingFolder();

/// True while this launcher holds its claim on the working folder (not when the folder could
/// not be claimed at all, where another launcher may be at work in it unseen).
bool HoldsWorkingFolder();

/// Lets go of the working folder, so that a launcher started from here can claim it.
void ReleaseWorkingFolder();

}  // namespace qv::launch
