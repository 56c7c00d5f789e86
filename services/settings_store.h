#pragma once
// What a settings read makes of a stored value; the rest of the store is Thelper's
// SetRegistry and GetRegistry.

#include "platform/registry_hive.h"

#include <QString>

#include <optional>

namespace qv::settings {

/// The settings key below HKEY_CURRENT_USER.
inline const QString kSettingsKeyPath = QStringLiteral("SOFTWARE\\QVRealm");

/// The message shown when a settings access fails.
inline const QString kAccessFailedText = QStringLiteral("Could not access Windows Registry.");

/// The text a read gives for `value`: empty for a missing or empty value, the text up to its
/// first NUL for REG_SZ and REG_EXPAND_SZ (nothing expanded); nullopt for any other kind,
/// which is an access failure.
std::optional<QString> TextOfValue(const std::optional<registry::HiveValue>& value);

}  // namespace qv::settings
