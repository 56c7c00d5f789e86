#pragma once
// The first HTTPS connection of a process pays for what the system sets up once per process:
// the trusted root certificates (read whole, hundreds of them, when the store is first
// opened), the certificate chain engine and the TLS provider. Under Wine that is about half a
// second, spent on the main thread while the window waits.

namespace qv::win {

/// Does that first use here, without a server: loads WinHTTP, opens the trusted root store and
/// checks the chain of one of its certificates (with no retrieval of anything from the network),
/// then acquires TLS client credentials and writes the opening message of a handshake into memory,
/// where it is dropped. Nothing leaves the machine. Failures are ignored: the first transfer
/// that meets the same failure reports it.
void WarmUpTls() noexcept;

/// Sets up libgcrypt and checks one published Ed25519 signature, so that the first check of a
/// listing's signature finds the library ready.
void WarmUpSignatureChecks() noexcept;

}  // namespace qv::win
