#include "update/transfer_error.h"

#include "update/curl_library.h"

#include <cerrno>

namespace qv {

Exception TransferError(CURLcode code, const char* errorBuffer, long osErrno) {
    QString message = errorBuffer != nullptr && errorBuffer[0] != '\0'
                          ? QString::fromUtf8(errorBuffer).trimmed()
                          : QString::fromUtf8(curl::Library().easy_strerror(code));
    // Callers choose their texts by these two phrases, so they must not depend on whether
    // curl happened to quote the system's words (a connect failure reads "Couldn't connect").
    const bool timedOut = code == CURLE_OPERATION_TIMEDOUT || osErrno == ETIMEDOUT;
    if (timedOut && !message.contains(QStringLiteral("timed out"))) {
        message += QStringLiteral(" (Connection timed out)");
    }
    if (osErrno == ECONNRESET && !message.contains(QStringLiteral("reset by peer"))) {
        message += QStringLiteral(" (Connection reset by peer)");
    }
    return Exception(ErrorKind::Transfer, message);
}

}  // namespace qv
