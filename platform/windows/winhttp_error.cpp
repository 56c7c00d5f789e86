/*
 * Turns a numeric error code from a failed WinHTTP call into the text and the exception that the
 * rest of the program handles. A fixed table is searched first, and a code it lacks gets the
 * system's message or, failing that, a general phrase. Both paths append the number, so codes that
 * share a wording can still be told apart. Nothing here calls GetLastError: the caller passes the
 * code in, read before another call can overwrite it.
 */
#include "platform/windows/winhttp_error.h"

#include "platform/windows/system_error_text.h"

#include <windows.h>

#include <winhttp.h>

#include <string_view>

namespace qv::win {
namespace {

struct Wording {
    unsigned long code;
    const char* text;
};

// The player reads these after the connection lead-in, so they say what happened in the
// words the other platform's transport uses for the same failure.
constexpr Wording kWordings[] = {
    {ERROR_WINHTTP_TIMEOUT, "Connection timed out"},
    {WSAETIMEDOUT, "Connection timed out"},
    {ERROR_WINHTTP_CONNECTION_ERROR, "Connection reset by peer"},
    {WSAECONNRESET, "Connection reset by peer"},
    {ERROR_WINHTTP_CANNOT_CONNECT, "Couldn't connect to server"},
    {WSAECONNREFUSED, "Couldn't connect to server: Connection refused"},
    {ERROR_WINHTTP_NAME_NOT_RESOLVED, "Could not resolve host"},
    {ERROR_WINHTTP_INVALID_URL, "URL using bad/illegal format or missing URL"},
    {ERROR_WINHTTP_UNRECOGNIZED_SCHEME, "Unsupported protocol"},
    {ERROR_WINHTTP_SECURE_FAILURE,
     "SSL certificate problem: the server's certificate is not trusted"},
    {ERROR_WINHTTP_SECURE_INVALID_CA,
     "SSL certificate problem: unable to get local issuer certificate"},
    {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, "SSL: the server's certificate does not name the host"},
    {ERROR_WINHTTP_SECURE_CERT_DATE_INVALID,
     "SSL certificate problem: certificate has expired or is not yet valid"},
    {ERROR_WINHTTP_SECURE_INVALID_CERT, "SSL certificate problem: the certificate is invalid"},
    {ERROR_WINHTTP_SECURE_CERT_REVOKED, "SSL certificate problem: certificate revoked"},
    {ERROR_WINHTTP_SECURE_CERT_REV_FAILED, "SSL certificate problem: the revocation check failed"},
    {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, "SSL connect error"},
    {ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED,
     "SSL connect error: the server asks for a client certificate"},
    {ERROR_WINHTTP_INVALID_SERVER_RESPONSE, "Weird server reply"},
    {ERROR_WINHTTP_HEADER_SIZE_OVERFLOW, "Weird server reply: header too large"},
    {ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW, "Weird server reply: too much to drain"},
    {ERROR_WINHTTP_OPERATION_CANCELLED, "Operation was aborted"},
    {ERROR_WINHTTP_SHUTDOWN, "Operation was aborted"},
    {ERROR_WINHTTP_AUTODETECTION_FAILED, "The proxy could not be detected"},
    {ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT, "The proxy's script could not be run"},
    {ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT, "The proxy's script could not be downloaded"},
    {ERROR_NOT_ENOUGH_MEMORY, "Out of memory"},
    {ERROR_OUTOFMEMORY, "Out of memory"},
};

// The system's own words for a code nobody foresaw: WinHTTP's message table, else the
// system's.
std::string SystemText(unsigned long code) {
    // The full stop is dropped because the caller appends the code in brackets. GetModuleHandleW
    // adds no reference to the DLL, so there is nothing to release.
    const std::string text =
        SystemErrorText(code, FullStop::Dropped, GetModuleHandleW(L"winhttp.dll"));
    return text.empty() ? "Network error" : text;
}

}  // namespace

// The table is scanned in order and the first match wins: 12002 (ERROR_WINHTTP_TIMEOUT) gives
// "Connection timed out (error 12002)".
std::string WinHttpErrorText(unsigned long code) {
    for (const Wording& wording : kWordings) {
        if (wording.code == code) {
            return std::string(wording.text) + " (error " + std::to_string(code) + ")";
        }
    }
    return SystemText(code) + " (error " + std::to_string(code) + ")";
}

// These are the codes worded "Connection timed out" in the table, so a change to one belongs in
// the other. The HTTPS client asks this once a request is sent, to report a stall instead of the
// table's text.
bool IsTimeOut(unsigned long code) {
    return code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT;
}

// Returned, not thrown, so that a caller can throw it at the point of failure or pass it on.
Exception WinHttpError(unsigned long code) {
    return Exception(ErrorKind::Transfer, WinHttpErrorText(code));
}

}  // namespace qv::win
