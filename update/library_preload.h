#pragma once
// Loading libcurl and libcrypto takes tens of milliseconds. Started once the window has
// painted, it runs while the window fades in, and the first transfer finds them loaded.

namespace qv {

/// Loads both libraries and warms up TLS (tls_warm_up.h) on a thread of their own; later
/// calls do nothing. A library that cannot be loaded is reported by the first use that needs
/// it, which tries again.
void PreloadNetworkLibraries();

}  // namespace qv
