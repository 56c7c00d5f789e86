#pragma once
// What a settings read makes of a stored value; the rest of the store is Thelper's
// SetRegistry and GetRegistry.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::settings {

/// The settings key below HKEY_CURRENT_USER.
inline constexpr std::string_view kSettingsKeyPath = "SOFTWARE\\QVRealm";

/// The message shown when a settings access fails.
inline constexpr std::string_view kAccessFailedText = "Could not access Windows Registry.";

/// The text a read gives for a value of registry kind `kind` holding the bytes `data`, as
/// UTF-8: the UTF-16LE text up to its first NUL for REG_SZ and REG_EXPAND_SZ (nothing expanded;
/// a half surrogate pair reads as U+FFFD); empty for empty data and for a value of any other
/// kind (a number or binary data that another program stored), which reads as a missing value
/// does and is replaced by the next write of it.
std::string TextOfValue(std::uint32_t kind, std::string_view data);

}  // namespace qv::settings
