// Trusts a test CA in the Wine prefix it runs in: adds the PEM certificate named on the command
// line to the machine's root store in the registry, where WinHTTP looks for the CAs it trusts,
// as a player's system trusts the real service's. For the end-to-end run and the demo, each in
// a prefix of its own.
//   qv_trust_ca.exe CA.pem

#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

struct StoreCloser {
    void operator()(HCERTSTORE store) const noexcept { CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<void, StoreCloser>;

int Fail(const char* what) {
    std::fprintf(stderr, "qv_trust_ca: %s (error %lu)\n", what, GetLastError());
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: qv_trust_ca.exe CA.pem\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (pem.empty()) return Fail("cannot read the certificate");
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &size, nullptr, nullptr))
        return Fail("not a PEM certificate");
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              der.data(), &size, nullptr, nullptr))
        return Fail("not a PEM certificate");
    // Opened as itself: the collection the system store opens writes nothing back under Wine.
    const Store root(CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0,
                                   CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT"));
    if (!root) return Fail("cannot open the root store");
    if (!CertAddEncodedCertificateToStore(root.get(), X509_ASN_ENCODING, der.data(), size,
                                          CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
        return Fail("cannot add the certificate");
    return 0;
}
