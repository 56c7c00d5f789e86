/*
 * Makes throwaway calls into the certificate store, the chain engine, the TLS provider and the
 * Ed25519 check, so that their first-use setup is done before real work needs it. WarmUpTls runs
 * its steps in turn, and a helper that gives up early doesn't stop the next. Results are dropped;
 * what counts is the state the libraries keep in the process. The small owners release each
 * Windows handle with its matching call.
 */
#include "platform/windows/tls_warm_up_windows.h"

#include "platform/ed25519.h"

#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>

#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace qv::win {
namespace {

struct StoreCloser {
    void operator()(HCERTSTORE store) const noexcept { CertCloseStore(store, 0); }
};
using StoreHandle = std::unique_ptr<void, StoreCloser>;

struct CertificateFreer {
    void operator()(PCCERT_CONTEXT certificate) const noexcept {
        CertFreeCertificateContext(certificate);
    }
};
using CertificateHandle = std::unique_ptr<const CERT_CONTEXT, CertificateFreer>;

struct ChainFreer {
    void operator()(PCCERT_CHAIN_CONTEXT chain) const noexcept { CertFreeCertificateChain(chain); }
};
using ChainHandle = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFreer>;

// SSPI's handles are structures, not pointers: each holder owns one once it has been filled.
class Credentials {
  public:
    Credentials() = default;
    Credentials(const Credentials&) = delete;
    Credentials& operator=(const Credentials&) = delete;
    // Frees only after a successful Acquire: a handle that was never filled must not reach
    // FreeCredentialsHandle.
    ~Credentials() {
        if (acquired_) FreeCredentialsHandle(&handle_);
    }
    bool Acquire(SCHANNEL_CRED& settings) {
        TimeStamp expiry{};
        acquired_ = AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W),
                                              SECPKG_CRED_OUTBOUND, nullptr, &settings, nullptr,
                                              nullptr, &handle_, &expiry) == SEC_E_OK;
        return acquired_;
    }
    CredHandle* Get() { return &handle_; }

  private:
    CredHandle handle_{};
    bool acquired_ = false;
};

// Ownership comes in two steps: the caller passes Fill() to the system call, then calls Made()
// only if the status says a context exists. Without Made() the destructor leaves the handle alone.
class SecurityContext {
  public:
    SecurityContext() = default;
    SecurityContext(const SecurityContext&) = delete;
    SecurityContext& operator=(const SecurityContext&) = delete;
    ~SecurityContext() {
        if (made_) DeleteSecurityContext(&handle_);
    }
    CtxtHandle* Fill() { return &handle_; }
    void Made() { made_ = true; }

  private:
    CtxtHandle handle_{};
    bool made_ = false;
};

struct ContextBufferFreer {
    void operator()(void* buffer) const noexcept { FreeContextBuffer(buffer); }
};
using ContextBuffer = std::unique_ptr<void, ContextBufferFreer>;

void WarmUpCertificateChecks() {
    const StoreHandle roots(CertOpenSystemStoreW(0, L"ROOT"));
    if (!roots) return;
    // A null previous certificate asks for the first one in the store; an empty store gives null
    // and ends this step.
    const CertificateHandle root(CertEnumCertificatesInStore(roots.get(), nullptr));
    if (!root) return;
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    PCCERT_CHAIN_CONTEXT made = nullptr;
    // Only what is on the machine: nothing is fetched for this chain.
    (void)CertGetCertificateChain(nullptr, root.get(), nullptr, nullptr, &parameters,
                                  CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL, nullptr, &made);
    // If the call fails, made stays null and unique_ptr skips its deleter, so the result needs no
    // check.
    const ChainHandle chain(made);
}

void WarmUpTlsProvider() {
    SCHANNEL_CRED settings{};
    settings.dwVersion = SCHANNEL_CRED_VERSION;
    settings.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    Credentials credentials;
    if (!credentials.Acquire(settings)) return;
    // Starts with no buffer: ISC_REQ_ALLOCATE_MEMORY below has the provider allocate the message
    // and set pvBuffer.
    SecBuffer token{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc output{SECBUFFER_VERSION, 1, &token};
    ULONG attributes = 0;
    TimeStamp expiry{};
    // Declared after credentials, so it is destroyed first, before the credentials it was made
    // from are freed.
    SecurityContext context;
    // No server is named and the message it writes is never sent.
    const SECURITY_STATUS status = InitializeSecurityContextW(
        credentials.Get(), nullptr, nullptr,
        ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_CONFIDENTIALITY | ISC_REQ_STREAM, 0, 0, nullptr, 0,
        context.Fill(), &output, &attributes, &expiry);
    // Taken before the status is looked at, so the buffer is freed whatever the outcome.
    const ContextBuffer message(token.pvBuffer);
    // SEC_I_CONTINUE_NEEDED is the usual result of a first call, since the handshake then waits
    // for a server's answer; the context already exists and must be deleted.
    if (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK) context.Made();
}

// The first example of RFC 8032 (section 7.1): the empty message, signed.
constexpr std::array<std::uint8_t, 32> kSampleKey = {
    0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7, 0xd5, 0x4b, 0xfe, 0xd3, 0xc9, 0x64, 0x07, 0x3a,
    0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6, 0x23, 0x25, 0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a};
constexpr std::array<std::uint8_t, 64> kSampleSignature = {
    0xe5, 0x56, 0x43, 0x00, 0xc3, 0x60, 0xac, 0x72, 0x90, 0x86, 0xe2, 0xcc, 0x80, 0x6e, 0x82, 0x8a,
    0x84, 0x87, 0x7f, 0x1e, 0xb8, 0xe5, 0xd9, 0x74, 0xd8, 0x73, 0xe0, 0x65, 0x22, 0x49, 0x01, 0x55,
    0x5f, 0xb8, 0x82, 0x15, 0x90, 0xa3, 0x3b, 0xac, 0xc6, 0x1e, 0x39, 0x70, 0x1c, 0xf9, 0xb4, 0x6b,
    0xd2, 0x5b, 0xf5, 0xf0, 0x59, 0x5b, 0xbe, 0x24, 0x65, 0x51, 0x41, 0x43, 0x8e, 0x7a, 0x10, 0x0b};

}  // namespace

// An exception leaving a noexcept function would end the program, so even this optional work
// catches everything.
void WarmUpTls() noexcept {
    try {
        // WinHTTP and the libraries it brings load on their first call (delay_load.cmake):
        // this one asks nothing of the network.
        (void)WinHttpCheckPlatform();
        WarmUpCertificateChecks();
        WarmUpTlsProvider();
    } catch (...) {
        // Nothing here throws but memory running out; the first transfer meets it anew.
    }
}

void WarmUpSignatureChecks() noexcept {
    try {
        (void)VerifyEd25519(kSampleKey, {}, kSampleSignature);
    } catch (...) {
        // As above: the first real check meets it anew.
    }
}

}  // namespace qv::win
