#pragma once
// The one reading of the system's own words for an error code (FormatMessageW).

#include <windows.h>

#include <string>

namespace qv::win {

/// Whether the words keep the full stop they end with: a message that goes on after them
/// drops it, one that ends with them keeps it.
enum class FullStop { Kept, Dropped };

/// The system's words for the error `code` as UTF-8, from the message table of `messages` when
/// given (the system's own when it has none for the code), without the line break they end
/// with; empty when neither has words for it.
std::string SystemErrorText(DWORD code, FullStop stop, HMODULE messages = nullptr);

}  // namespace qv::win
