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

/// The UTF-8 text a read gives for registry `kind` and `data`: REG_SZ/REG_EXPAND_SZ up to the
/// first NUL, unexpanded; any other kind reads as missing, so the next write replaces it.
std::string TextOfValue(std::uint32_t kind, std::string_view data);

}  // namespace qv::settings
