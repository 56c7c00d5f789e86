#pragma once
// The one place where libcurl's result codes become the program's error type.

#include "platform/error.h"

#include <curl/curl.h>

namespace qv {

/// A failed libcurl transfer as an error of kind Transfer, in curl's words except that a
/// time-out reads "timed out" and a reset "reset by peer", which the player's texts are chosen
/// by. `osErrno` is CURLINFO_OS_ERRNO, 0 when none.
Exception TransferError(CURLcode code, const char* errorBuffer, long osErrno = 0);

}  // namespace qv
