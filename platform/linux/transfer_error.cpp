#include "platform/linux/transfer_error.h"

#include "platform/ascii_trim.h"
#include "platform/https_rules.h"
#include "platform/linux/curl_library.h"

#include <cerrno>
#include <string>
#include <utility>

namespace qv {

Exception TransferError(CURLcode code, const char* errorBuffer, long osErrno) {
    std::string message = errorBuffer != nullptr && errorBuffer[0] != '\0'
                              ? std::string(ascii::Trimmed(errorBuffer))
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
    return Exception(ErrorKind::Transfer, std::move(message));
}

}  // namespace qv
