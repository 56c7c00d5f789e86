#pragma once
// The launcher's settings: one key of the current user's store, its values read as text.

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

/// Writes `value` as text under the name `path` of the settings key, creating the key when it
/// is missing, in one change of the store. Throws qv::Exception when the store fails.
void WriteSetting(const std::string& path, const std::string& value);

/// The text stored under the name `path` of the settings key (see TextOfValue); empty when
/// there is none. Throws qv::Exception when the store fails, of kind Format when it does not
/// parse.
std::string ReadSetting(const std::string& path);

/// Puts a store that does not parse aside, kept whole, so that the next run starts afresh.
/// Throws qv::Exception when it cannot be moved.
void SetAsideDamagedSettings();

}  // namespace qv::settings
