#pragma once
// Loading the libraries behind transfers, digests and signatures, and their first set-up,
// take tens of milliseconds. Started once the window has painted, this runs while the window
// fades in, and the first transfer finds them ready.

namespace qv {

/// Loads and warms up those libraries on a thread of their own, once. One that cannot be loaded
/// is reported by the first use that needs it, which tries again.
void PreloadNetworkLibraries();

}  // namespace qv
