#pragma once
// OpenSSL builds its tables of algorithms, its random generator and its TLS defaults on first
// use, process-wide: about ten milliseconds that the first connection would otherwise spend on
// the main thread while the window waits.

namespace qv {

/// Does that first use here: makes and drops a TLS client context, draws a random byte, looks
/// up one algorithm of each kind a handshake needs that the context does not, and reads a
/// public key. Nothing
/// leaves the machine. Throws qv::Exception (kind Os) when libssl or libcrypto cannot be loaded
/// or lacks a function used here.
void WarmUpTls();

}  // namespace qv
