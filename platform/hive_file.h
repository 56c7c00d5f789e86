#pragma once
// The file that holds a registry hive. Readers never wait: every write replaces the file
// atomically (temporary file in the same folder, fsync, rename). Writers take an advisory
// lock on a separate lock file first, so two programs changing the hive at once both keep
// their changes. A file that cannot be parsed is never written.

#include "platform/registry_hive.h"

#include <QString>

#include <functional>

namespace qv::registry {

/// Reads the hive file at `path`; a missing file or folder gives an empty hive.
/// Throws qv::Exception: ErrorKind::Os when it cannot be read, ErrorKind::Format when it
/// cannot be parsed.
Hive LoadHive(const QString& path, const QString& rootName);

/// Under the hive's lock, reads it, lets `change` work on it and, when `change` returns true,
/// replaces the file with the result. Creates the folder when it is missing.
/// Throws qv::Exception as LoadHive does, and ErrorKind::Os when the lock or write fails.
void UpdateHive(const QString& path, const QString& rootName,
                const std::function<bool(Hive&)>& change);

}  // namespace qv::registry
