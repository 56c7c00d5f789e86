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

/// The text a read gives for a value of registry kind `kind` holding the bytes `data`, as
/// UTF-8: the UTF-16LE text up to its first NUL for REG_SZ and REG_EXPAND_SZ (nothing expanded;
/// a half surrogate pair reads as U+FFFD); empty for empty data and for a value of any other
/// kind (a number or binary data that another program stored), which reads as a missing value
/// does and is replaced by the next write of it.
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
