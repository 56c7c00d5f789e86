#pragma once
// What a settings read makes of a stored value; the rest of the store is Thelper's
// SetRegistry and GetRegistry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::settings {

/// The settings key below HKEY_CURRENT_USER.
inline constexpr std::string_view kSettingsKeyPath = "SOFTWARE\\QVRealm";

/// The message shown when a settings access fails.
inline constexpr std::string_view kAccessFailedText = "Could not access Windows Registry.";

/// The text a read gives for a value of registry kind `kind` holding the bytes `data`, as
/// UTF-8: empty for empty data (a missing value reads the same), the UTF-16LE text up to its
/// first NUL for REG_SZ and REG_EXPAND_SZ (nothing expanded; a half surrogate pair reads as
/// U+FFFD); nullopt for any other kind, which is an access failure.
std::optional<std::string> TextOfValue(std::uint32_t kind, std::string_view data);

}  // namespace qv::settings
