#pragma once
// The one place where libcurl's result codes become the program's error type.

#include "platform/error.h"

#include <curl/curl.h>

namespace qv {

/// A failed libcurl transfer as an error of kind Transfer. The message is the transport's own
/// (the error buffer, else curl's text for `code`); a time-out always reads "timed out" and a
/// reset by the server "reset by peer", whatever the transport's wording. `osErrno` is the
/// system error behind a connection failure (CURLINFO_OS_ERRNO), 0 when none.
Exception TransferError(CURLcode code, const char* errorBuffer, long osErrno = 0);

}  // namespace qv
