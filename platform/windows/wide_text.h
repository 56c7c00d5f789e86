#pragma once
// The one crossing between the program's UTF-8 text and Windows' UTF-16, used only where a
// value meets a Windows API.

#include <string>
#include <string_view>

namespace qv::win {

/// UTF-8 to UTF-16; a byte that is no UTF-8 becomes U+FFFD.
std::wstring ToWide(std::string_view text);

/// UTF-16 to UTF-8; a half surrogate pair becomes U+FFFD.
std::string FromWide(std::wstring_view text);

}  // namespace qv::win
