#include "update/transfer_error.h"

#include "platform/qt_text.h"
#include "update/curl_library.h"

#include <cerrno>
#include <string>

namespace qv {

Exception TransferError(CURLcode code, const char* errorBuffer, long osErrno) {
    std::string message = errorBuffer != nullptr && errorBuffer[0] != '\0'
                              ? ToUtf8(QString::fromUtf8(errorBuffer).trimmed())
                              : std::string(curl::Library().easy_strerror(code));
    // Callers choose their texts by these two phrases, so they must not depend on whether
    // curl happened to quote the system's words (a connect failure reads "Couldn't connect").
    const bool timedOut = code == CURLE_OPERATION_TIMEDOUT || osErrno == ETIMEDOUT;
    if (timedOut && message.find("timed out") == std::string::npos) {
        message += " (Connection timed out)";
    }
    if (osErrno == ECONNRESET && message.find("reset by peer") == std::string::npos) {
        message += " (Connection reset by peer)";
    }
    return Exception(ErrorKind::Transfer, message);
}

}  // namespace qv
