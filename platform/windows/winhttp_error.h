#pragma once
// The one place where WinHTTP's error codes (and the Winsock codes that Wine reports in their
// place) become the program's error type.

#include "platform/error.h"

#include <string>

namespace qv::win {

/// The message for a failed transfer with this GetLastError code after a WinHTTP call. A
/// time-out reads "timed out" and a reset "reset by peer", as on every platform, because the
/// connection error texts are chosen by those phrases; every message ends with the code.
std::string WinHttpErrorText(unsigned long code);

/// True when `code` says the server or the network did not answer in time.
bool IsTimeOut(unsigned long code);

/// WinHttpErrorText as an error of kind Transfer.
Exception WinHttpError(unsigned long code);

}  // namespace qv::win
