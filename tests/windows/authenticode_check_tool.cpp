// Asks Windows whether a program's Authenticode signature is good (WinVerifyTrust with the
// generic verify action, no revocation check: a test CA publishes no revocation list).
// Usage: qv_authenticode_check PROGRAM
// Prints the result as a number (0 is trusted; 0x800B0100 TRUST_E_NOSIGNATURE, 0x80096010
// TRUST_E_BAD_DIGEST, 0x800B0109 CERT_E_UNTRUSTEDROOT, ...) and exits 0 when trusted, 1 if not.

#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = argv[1];
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG result = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // The state the verification kept is released whatever the answer.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    std::printf("0x%08lX\n", static_cast<unsigned long>(result));
    return result == 0 ? 0 : 1;
}
