#pragma once
// The system's once-per-process TLS set-up costs the first connection about half a second under
// Wine; see "Loading the network libraries" in the README.

namespace qv::win {

/// Does that first use here, offline: the root store, one chain check, TLS credentials and a
/// handshake's first message in memory. Failures are left for the first transfer to report.
void WarmUpTls() noexcept;

/// Sets up libgcrypt and checks one published Ed25519 signature, so that the first check of a
/// listing's signature finds the library ready.
void WarmUpSignatureChecks() noexcept;

}  // namespace qv::win
