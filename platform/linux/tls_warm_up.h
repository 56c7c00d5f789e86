#pragma once
// OpenSSL's first use costs the first connection about ten milliseconds on the window's thread;
// see "Loading the network libraries" in the README.

namespace qv {

/// Does that first use here, offline: a TLS context, a random byte, the handshake's algorithms,
/// a public key. Throws qv::Exception (kind Os) when libssl or libcrypto cannot be loaded.
void WarmUpTls();

}  // namespace qv
