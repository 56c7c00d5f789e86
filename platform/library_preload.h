#pragma once
// Loading the libraries behind transfers, digests and signatures, and their first set-up,
// take tens of milliseconds. Started once the window has painted, this runs while the window
// fades in, and the first transfer finds them ready.

namespace qv {

/// Loads those libraries and warms them up on a thread of their own; later calls do nothing.
/// A library that cannot be loaded is reported by the first use that needs it, which tries
/// again.
void PreloadNetworkLibraries();

}  // namespace qv
